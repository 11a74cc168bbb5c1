// The display on a lectern: blackout is black, logo included; a phone that cannot hold its screen
// on by itself asks for the one tap that lets it; the face redraws only as often as it changes.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

let home, server, browser;

test.before(async () => {
    home = h.makeHome({ saved: { state: {}, look: { logoRev: 1 } }, logo: h.png(200, 100, [42, 111, 219]) });
    server = await h.startServer(home);
    browser = await h.launchBrowser({ width: 390, height: 844 });
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

test("blackout hides the logo too", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.goto(server.base + "/display");
    await page.waitForFunction(() => !document.querySelector(".face .logo").hidden);
    await h.commands(server, [{ op: "blackout", value: 1 }]);
    await page.waitForFunction(() => document.querySelector(".face .column").hidden);
    await page.waitForTimeout(300);
    assert.equal(await page.isVisible(".face .logo"), false, "no logo on a black display");
    const lit = await page.evaluate(() => [...document.querySelectorAll(".face *")]
        .filter((el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden").map((el) => el.className));
    assert.deepEqual(lit, [], "nothing of the face is drawn");
    await h.commands(server, [{ op: "blackout", value: 0 }]);
    await page.waitForFunction(() => !document.querySelector(".face .logo").hidden);
    await page.close();
});

test("without a wake lock the display asks for a tap and keeps the screen on after it", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(() => { delete Navigator.prototype.wakeLock; });
    await page.goto(server.base + "/display");
    await page.waitForSelector("#wakeHint:not([hidden])", { timeout: 3000 });
    assert.equal(await page.textContent("#wakeHint"), "Tap to keep this screen on");
    await page.mouse.click(195, 500);
    await page.waitForSelector("#wakeHint", { state: "hidden", timeout: 2000 });
    assert.equal(await page.evaluate(() => document.querySelectorAll("video").length), 1, "the stand-in video plays");
    await page.close();
});

test("with a wake lock the display asks for nothing", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
        const sentinel = new EventTarget();
        sentinel.release = async () => {};
        Object.defineProperty(Navigator.prototype, "wakeLock", {
            configurable: true, get: () => ({ request: async () => sentinel }),
        });
    });
    await page.goto(server.base + "/display");
    await page.waitForFunction(() => /\d:\d\d/.test(document.querySelector(".face .time").textContent));
    await page.waitForTimeout(1000);
    assert.equal(await page.isHidden("#wakeHint"), true);
    await page.close();
});

test("the running face changes at most ten times a second", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "set", value: 600 }, { op: "message", text: "Hello" }, { op: "flash", value: 1 },
        { op: "showclock", value: 1 }, { op: "start" }]);
    const page = await browser.context.newPage();
    await page.goto(server.base + "/display");
    await page.waitForFunction(() => /\d:\d\d/.test(document.querySelector(".face .time").textContent));
    await page.waitForTimeout(500);
    const { batches, seconds } = await page.evaluate(async () => {
        let count = 0;
        const observer = new MutationObserver(() => { count += 1; });
        observer.observe(document.querySelector(".face"), { subtree: true, attributes: true, characterData: true, childList: true });
        const started = performance.now();
        await new Promise((resolve) => setTimeout(resolve, 3000));
        observer.disconnect();
        return { batches: count, seconds: (performance.now() - started) / 1000 };
    });
    assert.ok(batches / seconds <= 11, `${(batches / seconds).toFixed(1)} redraws a second`);
    assert.ok(batches >= 2, "the face still changes while the timer runs");
    await h.commands(server, [{ op: "reset" }, { op: "clear" }, { op: "flash", value: 0 }, { op: "showclock", value: 0 }]);
    await page.close();
});
