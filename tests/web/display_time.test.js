// The display shows what the timer program would show: the same time text at the same instant
// (within 0.15 s, judged on the timer's clock), the same text forms, and the phase colours
// switching exactly at the warning, last-call and over moments. The browser's own clock is set
// wrong by more than a minute, as a phone's may be: the page must go by the timer's clock.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const colours = { normal: "rgb(255, 255, 255)", warn: "rgb(255, 196, 0)", danger: "rgb(255, 90, 54)", over: "rgb(255, 45, 45)" };

function phaseAt(state, at) {
    const left = state.duration - (state.banked + Math.max(0, at - state.startedAt));
    if (left <= 0) return "over";
    if (left <= state.dangerAt) return "danger";
    if (left <= state.warnAt) return "warn";
    return "normal";
}

let home, server, browser, page;

test.before(async () => {
    home = h.makeHome();
    server = await h.startServer(home);
    browser = await h.launchBrowser({ width: 1280, height: 720 });
    page = await browser.context.newPage();
    await page.addInitScript((shift) => {
        const RealDate = Date;
        class WrongDate extends RealDate {
            constructor(...args) { if (args.length === 0) super(RealDate.now() + shift); else super(...args); }
            static now() { return RealDate.now() + shift; }
        }
        globalThis.Date = WrongDate;
    }, -83700);
    await page.goto(server.base + "/display");
    await page.waitForFunction(() => document.querySelector(".face .time").textContent === "10:00");
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

const shownTime = () => page.evaluate(() => document.querySelector(".face .time").textContent);

test("shows each text form of a stopped timer", { timeout: 30000 }, async () => {
    const rows = [
        { send: [{ op: "set", value: 450 }], text: "7:30" },
        { send: [{ op: "set", value: 3600.5 }], text: "1:00:01" },
        { send: [{ op: "set", value: 0.2 }], text: "0:01" },
        { send: [{ op: "set", value: 0 }], text: "+0:00" },
        { send: [{ op: "showsec", value: 0 }, { op: "set", value: 30 }], text: "1 min" },
        { send: [{ op: "set", value: 3541 }], text: "1 h 00" },
        { send: [{ op: "set", value: 0 }], text: "+0 min" },
        { send: [{ op: "mode", text: "up" }], text: "0 min" },
        { send: [{ op: "showsec", value: 1 }], text: "0:00" },
        { send: [{ op: "mode", text: "down" }, { op: "set", value: 600 }], text: "10:00" },
    ];
    for (const row of rows) {
        await h.commands(server, row.send);
        try {
            await page.waitForFunction((text) => document.querySelector(".face .time").textContent === text, row.text,
                { timeout: 3000 });
        } catch (e) {
            assert.equal(await shownTime(), row.text, "after " + JSON.stringify(row.send));
        }
    }
});

test("shows the clock mode as a time of day", { timeout: 15000 }, async () => {
    await h.commands(server, [{ op: "mode", text: "clock" }]);
    await page.waitForFunction(() => /^\d{1,2}:\d\d:\d\d/.test(document.querySelector(".face .time").textContent));
    assert.equal(await page.evaluate(() => document.querySelector(".face .bar").hidden), true, "no bar in clock mode");
    await h.commands(server, [{ op: "mode", text: "down" }]);
});

test("counts down in step with the timer and changes colour at each phase", { timeout: 40000 }, async () => {
    await h.commands(server, [{ op: "set", value: 12 }, { op: "warn", value: 8 }, { op: "danger", value: 4 }]);
    await page.waitForFunction(() => document.querySelector(".face .time").textContent === "0:12");
    await h.commands(server, [{ op: "start" }]);
    const { state } = await h.getState(server);
    assert.equal(state.running, true);
    const offset = await h.serverOffset(server);
    await h.sleep(700); // the page learns of the start with its next poll, at most half a second later

    const tolerance = 0.15;
    const strictPhases = new Set();
    let samples = 0;
    const end = state.startedAt + 14.5;
    while (Date.now() / 1000 + offset < end) {
        const seen = await page.evaluate(() => {
            const face = document.querySelector(".face");
            const fill = face.querySelector(".fill").getBoundingClientRect().width;
            return {
                at: (performance.timeOrigin + performance.now()) / 1000, text: face.querySelector(".time").textContent,
                colour: getComputedStyle(face.querySelector(".time")).color,
                bar: getComputedStyle(face.querySelector(".fill")).backgroundColor,
                filled: fill / face.querySelector(".bar").getBoundingClientRect().width,
            };
        });
        const at = seen.at + offset;
        const left = (t) => state.duration - (t - state.startedAt);
        const texts = new Set([h.countdownText(left(at - tolerance)), h.countdownText(left(at + tolerance))]);
        assert.ok(texts.has(seen.text), `shown ${seen.text} at ${(at - state.startedAt).toFixed(3)} s, expected ${[...texts]}`);

        const early = phaseAt(state, at - tolerance), late = phaseAt(state, at + tolerance);
        if (early === late) {
            strictPhases.add(early);
            assert.equal(seen.colour, colours[early], `time colour at ${(at - state.startedAt).toFixed(3)} s`);
            assert.equal(seen.bar, colours[early], `bar colour at ${(at - state.startedAt).toFixed(3)} s`);
        } else {
            assert.ok([colours[early], colours[late]].includes(seen.colour), `time colour near a phase change: ${seen.colour}`);
        }
        const used = Math.min(1, Math.max(0, (at - state.startedAt) / state.duration));
        assert.ok(Math.abs(seen.filled - used) <= tolerance / state.duration + 0.01,
            `bar ${seen.filled.toFixed(3)} filled, expected ${used.toFixed(3)}`);
        samples += 1;
        await h.sleep(60 + Math.random() * 90);
    }
    assert.deepEqual([...strictPhases].sort(), ["danger", "normal", "over", "warn"]);
    assert.ok(samples > 40, "sampled often enough: " + samples);
});

test("blinks a flashing message with the timer's half seconds", { timeout: 20000 }, async () => {
    await h.commands(server, [{ op: "message", text: "Wrap up" }, { op: "flash", value: 1 }]);
    await page.waitForFunction(() => document.querySelector(".face .msgtext").textContent === "Wrap up");
    const offset = await h.serverOffset(server);
    let checked = 0;
    for (let i = 0; i < 30; ++i) {
        const seen = await page.evaluate(() => ({
            at: (performance.timeOrigin + performance.now()) / 1000, opacity: getComputedStyle(document.querySelector(".face .box")).opacity,
        }));
        const at = seen.at + offset;
        const half = (t) => Math.floor(t * 2) % 2 !== 0 ? "1" : "0.15";
        if (half(at - 0.1) === half(at + 0.1)) {
            assert.equal(seen.opacity, half(at), `opacity at ${at.toFixed(3)}`);
            checked += 1;
        }
        await h.sleep(50 + Math.random() * 70);
    }
    assert.ok(checked > 10);
    await h.commands(server, [{ op: "flash", value: 0 }, { op: "clear" }]);
});

test("keeps the screen on with a silent video where no wake lock is offered", { timeout: 20000 }, async () => {
    const bare = await browser.context.newPage();
    await bare.addInitScript(() => { delete Navigator.prototype.wakeLock; });
    await bare.goto(server.base + "/display");
    await bare.waitForFunction(() => document.querySelector(".face .time").textContent !== "");
    assert.equal(await bare.evaluate(() => document.querySelectorAll("video").length), 0, "nothing plays before a touch");
    await bare.mouse.click(200, 300);
    await bare.waitForFunction(() => {
        const video = document.querySelector("video");
        return video && video.muted && video.srcObject && !video.paused;
    }, null, { timeout: 5000 });
    await bare.close();
});
