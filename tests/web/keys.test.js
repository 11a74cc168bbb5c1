// Keys on the controller do not fight the browser: a control with the keyboard focus keeps Space for
// itself, the up and down arrows scroll the page, and a press leaves the focus where it was.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let server, browser;
h.serverAndBrowser({ width: 1280, height: 600 }, (made) => ({ server, browser } = made));

const stateOf = async () => (await h.getState(server)).state;

async function openControl() {
    const ops = [];
    const page = await h.openControl(browser, server, { onCommand: (body) => ops.push(body.op) });
    return { page, ops };
}

test("Space on a button reached with Tab presses that button, and the focus stays on it", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "set", value: 600 }, { op: "start" }]);
    const { page, ops } = await openControl();
    await page.waitForFunction(() => document.querySelector("#toggleLabel").textContent === "Pause");
    for (let i = 0; i < 60 && (await page.evaluate(() => document.activeElement.id)) !== "reset"; ++i)
        await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "reset");
    await page.keyboard.press(" ");
    await h.waitFor(async () => { const s = await stateOf(); return !s.running && s.banked === 0; }, 3000, "the reset");
    await h.sleep(300);
    assert.deepEqual(ops, ["reset"], "Space pressed the focused button only");
    assert.equal(await page.evaluate(() => document.activeElement.id), "reset", "the focus stays on the button");
    await page.close();
});

test("the arrow keys up and down scroll the page and leave the length alone", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "set", value: 600 }]);
    const { page, ops } = await openControl();
    await page.waitForFunction(() => !document.querySelector("#lengthGroup").hidden);
    assert.ok(await page.evaluate(() => document.scrollingElement.scrollHeight > innerHeight), "the page can scroll");
    for (let i = 0; i < 5; ++i) await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => scrollY > 0, null, { timeout: 2000 });
    await page.keyboard.press("ArrowUp");
    await h.sleep(300);
    assert.deepEqual(ops, []);
    assert.equal((await stateOf()).duration, 600);
    await page.close();
});

test("a button pressed with the mouse keeps the focus, and the single keys still work", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "set", value: 600 }]);
    const { page, ops } = await openControl();
    await page.click("#presets button:text-is('5 min')");
    await h.waitFor(async () => (await stateOf()).duration === 300, 3000, "5 min");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "5 min", "the focus stays");
    await page.keyboard.press(" ");
    await h.waitFor(async () => (await stateOf()).running, 3000, "Space to start");
    assert.deepEqual(ops, ["set", "start"]);
    await h.commands(server, [{ op: "reset" }]);
    await page.close();
});
