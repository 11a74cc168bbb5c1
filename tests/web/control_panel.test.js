// The controller: the code check (wrong code, right code, lock-out), commands from the panel's
// buttons, the typed length, the count-down to a time of day, and the single keys that must not
// fire while a text field has the focus.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let server, browser;
h.serverAndBrowser({ width: 1280, height: 800 }, (made) => ({ server, browser } = made));

const stateOf = async () => (await h.getState(server)).state;

async function openControl(page) {
    await page.goto(server.base + "/control");
    await page.fill("#code", server.code);
    await page.click("#codeOpen");
    await page.waitForSelector("#panel:not([hidden])");
    await page.waitForFunction(() => document.querySelector("#toggleLabel").textContent !== "");
}

test("a wrong code is refused and the right one opens the controller over the display", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.goto(server.base + "/display");
    await page.waitForFunction(() => document.querySelector(".face .time").textContent === "10:00");
    await page.keyboard.press("Control");
    await page.waitForSelector("#sheet #codeForm:not([hidden])");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#sheet", { state: "hidden" });
    await page.click("#controlButton");
    await page.waitForSelector("#codeForm:not([hidden])");
    const wrong = server.code === "000000" ? "111111" : "000000";
    await page.fill("#code", wrong);
    await page.click("#codeOpen");
    await page.waitForFunction(() => document.querySelector("#codeError").textContent !== "");
    assert.equal(await page.textContent("#codeError"), "Wrong code.");
    assert.equal(await page.isHidden("#panel"), true);

    await page.fill("#code", server.code);
    await page.press("#code", "Enter");
    await page.waitForSelector("#sheet #panel:not([hidden])");
    assert.equal(await page.isVisible(".face .time"), true, "the display stays under the controller");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("velmora.code")), server.code);

    await page.click("#toggle");
    await h.waitFor(async () => (await stateOf()).running, 3000, "the timer to run");
    await page.waitForFunction(() => document.querySelector("#toggleLabel").textContent === "Pause");
    await h.sleep(650); // a second press within 600 ms would repeat the first
    await page.click("#toggle");
    await h.waitFor(async () => !(await stateOf()).running, 3000, "the timer to pause");
    await page.close();
});

test("a typed length is read as minutes, minutes and seconds, or hours, minutes and seconds", { timeout: 40000 }, async () => {
    const page = await browser.context.newPage();
    await openControl(page);
    let posts = 0;
    page.on("request", (request) => { if (request.method() === "POST" && request.url().includes("/cmd")) posts += 1; });
    const rows = [
        ["7:30", 450], ["10", 600], [" 10 ", 600], ["7.5", 450], ["1:00:00", 3600], ["0:75", 75], ["1e1", 600],
        ["0.01", 1], ["1:2", 62], ["6000", 360000], ["0", 0],
        ["-5", null], ["-0:05", null], ["7:", null], [":30", null], ["6001", null], ["1:2:3:4", null], ["7 min", null],
        ["7,5", null], ["100:00:01", null], ["7 : 30", null], ["", null],
    ];
    await h.commands(server, [{ op: "set", value: 1234 }]);
    for (const [typed, seconds] of rows) {
        const before = posts;
        await page.fill("#custom", typed);
        await page.press("#custom", "Enter");
        if (seconds === null) {
            await h.sleep(150);
            assert.equal(posts, before, `"${typed}" must send nothing`);
            assert.equal(await page.inputValue("#custom"), typed, `"${typed}" stays in the field`);
        } else {
            await h.waitFor(async () => (await stateOf()).duration === seconds, 3000, `"${typed}" to set ${seconds}`);
            assert.equal(await page.inputValue("#custom"), "", `"${typed}" empties the field`);
            await h.commands(server, [{ op: "set", value: 1234 }]);
        }
        assert.equal(await page.evaluate(() => document.activeElement === document.body), true, "the focus is let go");
    }
    await page.close();
});

test("the buttons send their commands", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await openControl(page);
    await page.click("#presets button:text-is('45 min')");
    await h.waitFor(async () => (await stateOf()).duration === 2700, 3000, "45 min");
    await page.click("button:text-is('+5 min')");
    await h.waitFor(async () => (await stateOf()).duration === 3000, 3000, "+5 min");
    await page.click("button:text-is('-10 s')");
    await h.waitFor(async () => (await stateOf()).duration === 2990, 3000, "-10 s");

    const text = "Back in 5 — <b>not bold</b>";
    await page.fill("#msg", text);
    await page.click("#show");
    await h.waitFor(async () => (await stateOf()).message === text, 3000, "the message");
    assert.equal(await page.inputValue("#msg"), text, "the typed message stays for another show");
    await page.click("#colors button:text-is('Red')");
    await h.waitFor(async () => (await stateOf()).msgColor === "red", 3000, "red");
    await page.click("#quick button:text-is('Speak up')");
    await h.waitFor(async () => (await stateOf()).message === "Speak up", 3000, "a quick message");
    assert.equal(await page.inputValue("#msg"), text, "a quick message leaves the field alone");
    await page.click(".switch");
    await h.waitFor(async () => (await stateOf()).flash === true, 3000, "flash");
    await page.click("#clear");
    await h.waitFor(async () => (await stateOf()).message === "", 3000, "clear");
    assert.equal(await page.inputValue("#msg"), "");

    await page.click("#blackout");
    await h.waitFor(async () => (await stateOf()).blackout === true, 3000, "blackout");
    await page.waitForFunction(() => document.querySelector("#blackoutLabel").textContent === "Show");
    await h.sleep(650); // a second press within 600 ms would repeat the first
    await page.click("#blackout");
    await h.waitFor(async () => (await stateOf()).blackout === false, 3000, "show");
    await page.close();
});

test("counting down to a time of day targets its next occurrence", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await openControl(page);
    await page.click("#modes button:text-is('Until')");
    await page.waitForSelector("#untilGroup:not([hidden])");
    assert.equal(await page.isDisabled("#toggle"), true, "no start or pause while counting to a time");

    const pad = (n) => String(n).padStart(2, "0");
    for (const minutesAhead of [90, -5]) {
        const at = new Date(Date.now() + minutesAhead * 60000);
        const hhmm = pad(at.getHours()) + ":" + pad(at.getMinutes());
        let expected = new Date(at.getFullYear(), at.getMonth(), at.getDate(), at.getHours(), at.getMinutes()).getTime() / 1000;
        if (expected <= Date.now() / 1000) {
            expected = new Date(at.getFullYear(), at.getMonth(), at.getDate() + 1, at.getHours(), at.getMinutes()).getTime() / 1000;
        }
        await page.fill("#untilTime", hhmm);
        await page.click("#setUntil");
        await h.waitFor(async () => (await stateOf()).targetAt === expected, 3000, `the target ${hhmm}`);
    }
    await page.click("#modes button:text-is('Count down')");
    await h.waitFor(async () => (await stateOf()).mode === "down", 3000, "count down");
    await page.close();
});

test("single keys act only while no text field has the focus", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await openControl(page);
    await h.commands(server, [{ op: "set", value: 600 }]);
    await page.waitForFunction(() => !document.querySelector("#lengthGroup").hidden);

    await page.click("#msg");
    await page.keyboard.type("r b");
    await h.sleep(300);
    let s = await stateOf();
    assert.equal(s.running, false, "Space typed into the message field starts nothing");
    assert.equal(s.blackout, false);
    assert.equal(await page.inputValue("#msg"), "r b");

    await page.press("#msg", "Enter"); // shows the message and lets the focus go
    await h.waitFor(async () => (await stateOf()).message === "r b", 3000, "the message");
    await page.keyboard.press("b");
    await h.waitFor(async () => (await stateOf()).blackout, 3000, "B blacks out");
    await page.waitForFunction(() => document.querySelector("#blackoutLabel").textContent === "Show");
    await h.sleep(650); // a second press within 600 ms would repeat the first
    await page.keyboard.press("b");
    await h.waitFor(async () => !(await stateOf()).blackout, 3000, "B shows again");
    await page.keyboard.press(" ");
    await h.waitFor(async () => (await stateOf()).running, 3000, "Space starts");
    await page.keyboard.press("r");
    await h.waitFor(async () => { const x = await stateOf(); return !x.running && x.banked === 0; }, 3000, "R resets");
    await page.waitForFunction(() => !document.querySelector("#clear").disabled); // C acts once the page knows of the message
    await page.keyboard.press("c");
    await h.waitFor(async () => (await stateOf()).message === "", 3000, "C clears");

    // In clock mode the length keys are gone and Space does nothing.
    await h.commands(server, [{ op: "mode", text: "clock" }]);
    await page.waitForFunction(() => document.querySelector("#lengthGroup").hidden);
    let posts = 0;
    page.on("request", (request) => { if (request.method() === "POST") posts += 1; });
    await page.keyboard.press(" ");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowRight");
    await h.sleep(200);
    assert.equal(posts, 0, "keys of absent or disabled buttons send nothing");
    await h.commands(server, [{ op: "mode", text: "down" }]);
    await page.close();
});

test("too many wrong codes lock the device out", { timeout: 30000 }, async () => {
    for (let i = 0; i < 20; ++i) {
        const reply = await fetch(server.base + "/check?code=" + (server.code === "999999" ? "999998" : "999999"));
        if (reply.status === 429) break;
    }
    const page = await browser.context.newPage();
    await page.goto(server.base + "/control");
    await page.fill("#code", server.code);
    await page.click("#codeOpen");
    await page.waitForFunction(() => document.querySelector("#codeError").textContent !== "");
    assert.equal(await page.textContent("#codeError"), "Too many tries. Wait a minute.");
    assert.equal(await page.isHidden("#panel"), true);
    await page.close();
});
