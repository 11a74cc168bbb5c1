// Presses on the controller under stage conditions: a press shows it is being sent, gives up after a
// few seconds, and a failure or lock-out shows in a bar that stays in view, cleared by the next
// success; Start and Pause send what the page shows, so a repeated press never undoes the first;
// a control code changed by a restart is explained instead of being called wrong.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let server, browser;
h.serverAndBrowser({ width: 390, height: 844 }, (made) => ({ server, browser } = made));

const stateOf = async () => (await h.getState(server)).state;

const openControl = (code = server.code) => h.openControl(browser, server, { code });

const inView = (page, selector) => page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el || el.getClientRects().length === 0) return false;
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
}, selector);

test("a press the timer never answers shows it is sent, gives up and says so where it can be seen",
    { timeout: 30000 }, async () => {
        const page = await openControl();
        await page.route("**/*", () => {}); // nothing is answered any more
        const pressed = Date.now();
        await page.click("#reset");
        await page.waitForSelector("#reset[aria-busy='true']", { timeout: 500 });
        await page.waitForSelector("#problem:not([hidden])", { timeout: 8000 });
        const after = (Date.now() - pressed) / 1000;
        assert.ok(after < 7, `the press gave up after ${after} s`);
        assert.equal(await page.textContent("#problem"), "The timer did not answer; check the display.");
        assert.equal(await inView(page, "#problem"), true, "the bar is on screen");
        assert.equal(await page.getAttribute("#reset", "aria-busy"), null, "the press is no longer shown as sent");

        await page.unrouteAll({ behavior: "ignoreErrors" });
        await page.click("#reset");
        await page.waitForSelector("#problem", { state: "hidden", timeout: 3000 });
        await page.close();
    });

test("a lock-out shows in the bar at once", { timeout: 30000 }, async () => {
    const page = await openControl();
    await page.route("**/cmd?*", (route) => route.fulfill({
        status: 429, contentType: "application/json", body: '{"ok":false,"wait":true}',
    }));
    await page.click("#blackout");
    await page.waitForSelector("#problem:not([hidden])", { timeout: 1000 });
    assert.equal(await page.textContent("#problem"), "Too many tries. Wait a minute.");
    assert.equal(await inView(page, "#problem"), true, "the bar is on screen");
    assert.equal(await page.isHidden("#panel"), false, "the panel stays");
    await page.unrouteAll({ behavior: "ignoreErrors" });
    await page.click("#reset");
    await page.waitForSelector("#problem", { state: "hidden", timeout: 3000 });
    await page.close();
});

test("pressing Start twice on a slow network starts once and never pauses", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "reset" }]);
    const page = await openControl();
    const bodies = [];
    page.on("request", (request) => { if (request.url().includes("/cmd")) bodies.push(request.postData()); });
    await page.route("**/cmd?*", async (route) => { await h.sleep(700); await route.continue(); });
    await page.click("#toggle");
    await page.click("#toggle");
    await h.waitFor(async () => bodies.length === 2 && (await stateOf()).rev > 0, 4000, "both presses");
    await h.sleep(900);
    assert.deepEqual(bodies.map((b) => JSON.parse(b).op), ["start", "start"]);
    assert.equal((await stateOf()).running, true, "the second press did not undo the first");

    await page.waitForFunction(() => document.querySelector("#toggleLabel").textContent === "Pause");
    bodies.length = 0;
    await page.click("#toggle");
    await page.keyboard.press(" ");
    await h.waitFor(async () => bodies.length === 2, 4000, "both pauses");
    await h.sleep(900);
    assert.deepEqual(bodies.map((b) => JSON.parse(b).op), ["pause", "pause"]);
    assert.equal((await stateOf()).running, false);
    await page.close();
});

test("a code changed by a restart is asked for again, not called wrong", { timeout: 30000 }, async () => {
    const old = server.code === "123456" ? "654321" : "123456";
    const page = await openControl(old);
    await page.click("#reset");
    await page.waitForSelector("#codeForm:not([hidden])", { timeout: 3000 });
    assert.equal(await page.textContent("#codeError"), "The timer has a new control code. Type the new code.");
    assert.equal(await page.inputValue("#code"), "");
    await page.fill("#code", server.code);
    await page.press("#code", "Enter");
    await page.waitForSelector("#panel:not([hidden])");
    await page.close();
});
