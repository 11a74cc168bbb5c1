// The page for people who set their browser up their own way: text follows the browser's font size,
// nothing spills sideways at 400 % zoom, the flash control is a switch and finished lines are
// announced as done.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const lines = [
    h.segment("6F1C2A52-6D0B-4C39-9E51-2B7D7A0E3C11", "Welcome", 300, { speaker: "Mara Lind", actual: 312 }),
    h.segment("0B8E4E2D-1B7A-4F7C-8D42-5A9C3E2F6B22", "Keynote: Building for the long run, with a long title", 1200,
        { speaker: "Dr. Ana Okafor", notes: "Mic 2. Slides on the left screen." }),
    h.segment("9A3D5C7E-2F1B-4E8A-B6C4-7D2E1F0A9B33", "Panel", 900, { speaker: "Three guests" }),
];

let home, server, browser;

test.before(async () => {
    home = h.makeHome({ saved: { state: { segments: lines, index: 1, message: "Five minutes left" } } });
    server = await h.startServer(home);
    browser = await h.launchBrowser({ width: 1280, height: 800 });
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

async function open(view, viewport) {
    const page = await browser.context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/" + view);
    await page.waitForFunction(() => [...document.querySelectorAll(".time, #agendaTime")].some((t) => /\d:\d\d/.test(t.textContent)));
    return page;
}

test("text sizes follow the browser's font size setting", { timeout: 30000 }, async () => {
    const sizes = [];
    for (const standard of [16, 32]) {
        const page = await browser.context.newPage();
        const cdp = await page.context().newCDPSession(page);
        await cdp.send("Page.setFontSizes", { fontSizes: { standard, fixed: standard } });
        await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
        await page.goto(server.base + "/control");
        await page.waitForSelector("#panel:not([hidden])");
        sizes.push(await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector("#reset")).fontSize)));
        await page.close();
    }
    assert.ok(sizes[1] >= 1.8 * sizes[0], `buttons at ${sizes[0]} px and ${sizes[1]} px`);
});

test("nothing spills sideways at 400 % zoom", { timeout: 40000 }, async () => {
    const zoomed = { width: 320, height: 256 }; // 1280 × 1024 at 400 %
    for (const view of ["control", "agenda", "display"]) {
        const page = await open(view, zoomed);
        if (view === "display") {
            await page.click("#controlButton");
            await page.waitForSelector("#sheet #panel:not([hidden])");
        }
        const spills = await page.evaluate(() => {
            const out = [];
            const doc = document.scrollingElement;
            if (doc.scrollWidth > doc.clientWidth) out.push("page " + doc.scrollWidth);
            const sheet = document.querySelector("#sheet");
            if (!sheet.hidden && sheet.scrollWidth > sheet.clientWidth) out.push("sheet " + sheet.scrollWidth);
            for (const el of document.querySelectorAll("#panel *, #agendaPage *")) {
                if (el.getClientRects().length === 0 || el.closest(".face")) continue;
                const r = el.getBoundingClientRect();
                if (r.right > innerWidth + 0.5 || r.left < -0.5) out.push((el.id || el.className || el.tagName) + " " + Math.round(r.right));
            }
            return out;
        });
        assert.deepEqual(spills, [], `${view} at 400 %`);
        await page.close();
    }
});

test("the flash control is a switch and finished lines are announced as done", { timeout: 30000 }, async () => {
    const page = await open("control");
    await page.waitForSelector("#panel:not([hidden])");
    const flash = page.getByRole("switch", { name: "Flash the message" });
    assert.equal(await flash.count(), 1);
    assert.equal(await flash.isChecked(), false);
    await page.close();

    const agenda = await open("agenda");
    await agenda.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 3);
    const items = agenda.locator("#agendaLines li");
    assert.match(await items.nth(0).ariaSnapshot(), /done/i, "the finished line");
    assert.doesNotMatch(await items.nth(2).ariaSnapshot(), /done/i, "a line not run yet");
    await agenda.close();
});
