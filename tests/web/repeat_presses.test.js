// Presses from several hands at once, on a fast connection: a double tap repeats the first press
// instead of undoing it or skipping a line, a Next pressed on a line another device has already left
// does nothing, and a browser in another time zone sets and shows times on the timer's clock. The
// indexes before and after each case are printed for the record.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let home, server, browser;

test.before(async () => {
    home = h.makeHome({
        saved: {
            state: {
                segments: ["A", "B", "C", "D", "E"].map((t, i) => h.segment("8F2B7C1E-0000-4000-8000-00000000000" + i, t, 300)),
            },
        },
    });
    // The timer in Berlin, the browser in New York.
    const zone = process.env.TZ;
    process.env.TZ = "Europe/Berlin";
    server = await h.startServer(home);
    process.env.TZ = "America/New_York";
    browser = await h.launchBrowser({ width: 390, height: 844 });
    if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone;
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

const stateOf = async () => (await h.getState(server)).state;
const gaps = [100, 180, 300];

async function openControl({ stream = true } = {}) {
    const page = await browser.context.newPage();
    // Without the push stream the page polls, so a test can hold back what it learns.
    if (!stream) await page.route("**/events*", (route) => route.abort());
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/control");
    await page.waitForSelector("#panel:not([hidden])");
    await page.waitForFunction(() => document.querySelector("#toggleLabel").textContent !== "");
    return page;
}

// Until the page shows what the timer holds.
const pageShows = (page, check) => page.waitForFunction(check, null, { timeout: 3000 });

async function load(page, index) {
    await h.commands(server, [{ op: "load", value: index }, { op: "pause" }, { op: "blackout", value: 0 }, { op: "flash", value: 0 }]);
    await pageShows(page, (i) => document.querySelector("#position").textContent.startsWith(String(i + 1) + " of"), index);
    await h.sleep(700); // past the repeat time of the last case
}

test("a double tap on Next moves one line, however fast the page learns of the first", { timeout: 60000 }, async () => {
    const page = await openControl();
    for (const gap of gaps) {
        await load(page, 0);
        const before = (await stateOf()).index;
        await page.click("#next");
        await h.sleep(gap);
        await page.click("#next");
        await h.sleep(700);
        const after = (await stateOf()).index;
        console.log(`page: Next, Next ${gap} ms apart: index ${before} -> ${after}`);
        assert.equal(after, 1, `taps ${gap} ms apart`);
    }
    await page.close();
});

test("a double tap on Start, Blackout or Flash repeats the first tap", { timeout: 60000 }, async () => {
    const page = await openControl();
    const bodies = [];
    page.on("request", (request) => { if (request.url().includes("/cmd")) bodies.push(JSON.parse(request.postData())); });
    for (const gap of gaps) {
        await load(page, 0);
        await pageShows(page, () => document.querySelector("#toggleLabel").textContent === "Start" && !document.querySelector("#flash").checked);
        bodies.length = 0;
        for (const control of ["#toggle", "#blackout", "#flash"]) {
            await page.click(control);
            await h.sleep(gap);
            await page.click(control);
        }
        await h.sleep(700);
        const s = await stateOf();
        console.log(`page: Start, Blackout, Flash each tapped twice ${gap} ms apart: running ${s.running}, ` +
            `blackout ${s.blackout}, flash ${s.flash}; sent ${bodies.map((b) => b.op + (b.value === undefined ? "" : " " + b.value)).join(", ")}`);
        assert.equal(s.running, true, `Start, ${gap} ms`);
        assert.equal(s.blackout, true, `Blackout, ${gap} ms`);
        assert.equal(s.flash, true, `Flash, ${gap} ms`);
        assert.deepEqual(bodies.map((b) => b.op), ["start", "start", "blackout", "blackout", "flash"]);
    }
    await page.close();
});

test("a Next pressed on a line another device has already left does nothing", { timeout: 60000 }, async () => {
    const phone = await openControl({ stream: false });
    await load(phone, 0);
    // The phone goes on showing line 1 of 5 while the stage manager's device moves on.
    await phone.route("**/state*", () => {});
    await h.sleep(600);
    const before = (await stateOf()).index;
    await h.command(server, { op: "next", from: 0 });
    await h.waitFor(async () => (await stateOf()).index === 1, 3000, "the other device's Next");
    assert.equal(await phone.textContent("#position").then((t) => t.startsWith("1 of")), true);
    await phone.click("#next");
    await h.sleep(700);
    const after = (await stateOf()).index;
    console.log(`page: other device Next from 0, then the phone's Next from 0: index ${before} -> ${after}`);
    assert.equal(after, 1, "no line is skipped");
    await phone.close();
});

test("through /cmd: repeated and stale steps change nothing, plain steps work as before", { timeout: 30000 }, async () => {
    const cases = [
        { name: "double tap", list: [{ op: "next", from: 0 }, { op: "next", from: 0 }], wait: 100, expected: 1 },
        { name: "two devices", list: [{ op: "next", from: 0 }, { op: "next", from: 0 }], wait: 0, expected: 1 },
        { name: "prev twice", list: [{ op: "prev", from: 2 }, { op: "prev", from: 2 }], start: 2, wait: 100, expected: 1 },
        { name: "without from", list: [{ op: "next" }, { op: "next" }], wait: 100, expected: 2 },
    ];
    for (const c of cases) {
        await h.commands(server, [{ op: "load", value: c.start || 0 }]);
        const before = await stateOf();
        if (c.wait === 0) await Promise.all(c.list.map((body) => h.command(server, body)));
        else for (const body of c.list) { await h.command(server, body); await h.sleep(c.wait); }
        // A command is answered before the timer applies it: wait for the first to show, then a little.
        await h.waitFor(async () => (await stateOf()).rev > before.rev, 3000, "the step");
        await h.sleep(300);
        const after = await stateOf();
        console.log(`/cmd: ${c.name}: index ${before.index} -> ${after.index}, rev +${after.rev - before.rev}`);
        assert.equal(after.index, c.expected, c.name);
    }
    for (const body of ['{"op":"next","from":1.5}', '{"op":"next","from":"1"}', '{"op":"prev","from":true}']) {
        const reply = await fetch(server.base + "/cmd?code=" + server.code, { method: "POST", body });
        assert.equal(reply.status, 400, body);
    }
});

test("a browser in another zone sets Until and shows the clock on the timer's clock", { timeout: 60000 }, async () => {
    const page = await openControl();
    assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), "America/New_York");
    await h.commands(server, [{ op: "mode", text: "until" }]);
    await pageShows(page, () => !document.querySelector("#untilGroup").hidden);
    // The default is an hour from now on the timer's clock.
    const { now } = await h.getState(server);
    const berlin = (at) => new Intl.DateTimeFormat("en-GB", { timeZone: "Europe/Berlin", hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(new Date(at * 1000));
    const shown = await page.inputValue("#untilTime");
    assert.ok([berlin(now + 3600), berlin(now + 3540), berlin(now + 3660)].includes(shown), `default ${shown}`);
    await page.fill("#untilTime", "11:30");
    await page.click("#setUntil");
    // Switching to Until set a target of its own (noon); the typed time replaces it.
    const s = await h.waitFor(async () => { const st = await stateOf(); return berlin(st.targetAt) === "11:30" ? st : null; },
        3000, "a target of 11:30 in Berlin");
    assert.ok(s.targetAt > now && s.targetAt <= now + 86400);

    await h.commands(server, [{ op: "mode", text: "clock" }]);
    const display = await browser.context.newPage();
    await display.goto(server.base + "/display");
    await display.waitForFunction(() => /\d:\d\d/.test(document.querySelector(".time").textContent));
    const text = await display.textContent(".time");
    const hour = Number(/(\d+):/.exec(text)[1]);
    const berlinHour = Number(new Intl.DateTimeFormat("en-US", { timeZone: "Europe/Berlin", hour: "numeric", hour12: true }).format(new Date()).replace(/\D/g, ""));
    console.log(`clock shown in New York: "${text}"; Berlin hour ${berlinHour}`);
    assert.equal(hour, berlinHour, "the display shows the timer's time of day");
    await display.close();
    await page.close();
});
