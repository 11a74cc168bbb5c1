// A failure bar says what happened and goes when it stops being true: a press that gets no answer
// on a silent network shows its failure within a second and a half, saying the press may still
// have been carried out; the bar clears by itself once the timer answers again, on the control
// page and on the running order, with no press needed.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const h = require("./harness");

const unanswered = "The timer did not answer; check the display.";
const unreachable = "The timer cannot be reached.";

let server, browser;
h.serverAndBrowser({ width: 390, height: 844 }, (made) => ({ server, browser } = made));

const openControl = () => h.openControl(browser, server);

// Milliseconds from a click on `selector` until the failure bar shows, measured in the page.
const clickUntilBar = (page, selector) => page.evaluate((sel) => new Promise((resolve) => {
    const bar = document.querySelector("#problem");
    const pressed = performance.now();
    const watch = new MutationObserver(() => {
        if (!bar.hidden) { watch.disconnect(); resolve(performance.now() - pressed); }
    });
    watch.observe(bar, { attributes: true, childList: true });
    document.querySelector(sel).click();
}), selector);

test("a press on a silent network shows within 1.5 s that the timer did not answer", { timeout: 30000 }, async () => {
    const page = await openControl();
    await page.route("**/*", () => {}); // nothing is answered any more
    const took = await clickUntilBar(page, "#reset");
    assert.ok(took <= 1500 + 300, `the bar came after ${Math.round(took)} ms`); // room for a busy machine
    assert.equal(await page.textContent("#problem"), unanswered);
    assert.equal(await page.getAttribute("#reset", "aria-busy"), null, "the press is no longer shown as sent");
    await page.screenshot({ path: path.join(h.SCREENSHOTS, "press-unanswered-390x844.png") });

    await page.unrouteAll({ behavior: "ignoreErrors" });
    await page.waitForSelector("#problem", { state: "hidden", timeout: 5000 });
    await page.close();
});

test("the bar clears itself when the timer is back, and stays while only presses fail", { timeout: 30000 }, async () => {
    const page = await openControl();
    await page.route("**/*", (route) => route.abort("connectionrefused"));
    await page.click("#toggle");
    await page.waitForSelector("#problem:not([hidden])", { timeout: 3000 });
    assert.equal(await page.textContent("#problem"), unreachable);
    await page.waitForSelector("#badge:not([hidden])", { timeout: 5000 });
    await page.unrouteAll({ behavior: "ignoreErrors" });
    await page.waitForSelector("#problem", { state: "hidden", timeout: 3000 });
    await page.waitForSelector("#badge", { state: "hidden", timeout: 3000 });

    // The timer answers the whole time, only the press is refused: the failure is still true.
    await page.route("**/cmd?*", (route) => route.abort("connectionrefused"));
    await page.click("#reset");
    await page.waitForSelector("#problem:not([hidden])", { timeout: 3000 });
    await h.sleep(1500);
    assert.equal(await page.textContent("#problem"), unreachable, "the bar stays while presses fail");
    assert.equal(await page.isVisible("#problem"), true);
    await page.close();
});

test("the running order's bar clears itself when the timer is back", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/agenda");
    await page.waitForSelector("#orderTools:not([hidden])");
    await page.route("**/*", (route) => route.abort("connectionrefused"));
    await page.setInputFiles("#importFile", { name: "order.csv", mimeType: "text/csv", buffer: Buffer.from("Title,Time\nOpening,5\n") });
    await page.waitForSelector("#orderNote:not([hidden])", { timeout: 3000 });
    assert.equal(await page.textContent("#orderNote"), unreachable);
    await h.sleep(800);
    await page.unrouteAll({ behavior: "ignoreErrors" });
    await page.waitForSelector("#orderNote", { state: "hidden", timeout: 3000 });
    await page.close();
});
