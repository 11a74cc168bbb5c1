// Every control stays usable however the screen is held or zoomed: at 400 % zoom (1280×720, so
// 320×180 CSS pixels) each control of the control page and of the display's control sheet can be
// scrolled into view and a tap there reaches it, not a bar in front of it; the keyboard's focus
// never sits under a sticky bar; a phone held sideways opens /control with its main buttons on screen.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness");

const lines = [
    h.segment("6F1C2A52-6D0B-4C39-9E51-2B7D7A0E3C11", "Welcome", 300, { speaker: "Mara Lind" }),
    h.segment("0B8E4E2D-1B7A-4F7C-8D42-5A9C3E2F6B22", "Keynote", 1200, { speaker: "Ana Okafor", notes: "Mic 2." }),
    h.segment("9A3D5C7E-2F1B-4E8A-B6C4-7D2E1F0A9B33", "Panel", 900, { speaker: "Three guests" }),
];

let home, server;
const browsers = [];

test.before(async () => {
    home = h.makeHome({ saved: { state: { segments: lines, index: 1 } } });
    server = await h.startServer(home);
});

test.after(async () => {
    for (const browser of browsers) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

async function browserFor(viewport, device) {
    const browser = await h.launchBrowser(viewport, device);
    browsers.push(browser);
    return browser;
}

// The control page, or the display with its control sheet open, with the code already given.
async function openPanel(browser, view) {
    const page = await browser.context.newPage();
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/" + view);
    await page.waitForFunction(() => /\d:\d\d/.test(document.querySelector(".face .time").textContent));
    if (view === "display") await page.click("#controlButton");
    await page.waitForSelector("#panel:not([hidden])");
    await page.waitForFunction(() => document.querySelectorAll("#panelLines .load").length === 3);
    return page;
}

// Whether a tap at the middle and just inside the middle of each edge reaches the element itself
// (the corners are left out: a rounded corner is not the element's to take).
function reachedEverywhere(el) {
    const r = el.getBoundingClientRect();
    const inset = Math.min(3, r.width / 4, r.height / 4);
    const x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const points = [[x, y], [x, r.top + inset], [x, r.bottom - inset], [r.left + inset, y], [r.right - inset, y]];
    return points.every(([x, y]) => {
        if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return false;
        const hit = document.elementFromPoint(x, y);
        return !!hit && (hit === el || el.contains(hit) || (hit.control && hit.control === el));
    });
}

test("at 400 % zoom every control can be scrolled into view and tapped", { timeout: 60000 }, async () => {
    const browser = await browserFor({ width: 320, height: 180 }, { deviceScaleFactor: 4 });
    for (const view of ["control", "display"]) {
        const page = await openPanel(browser, view);
        const covered = await page.evaluate((reached) => {
            const reachedEverywhere = eval("(" + reached + ")");
            const root = document.querySelector(location.pathname === "/control" ? "body" : "#sheet");
            const controls = [...root.querySelectorAll("a[href], button, input:not([type='file'])")]
                .filter((el) => el.getClientRects().length > 0 && !el.closest(".face"));
            const out = [];
            for (const el of controls) {
                el.scrollIntoView({ block: "center", inline: "nearest" });
                if (!reachedEverywhere(el)) {
                    const r = el.getBoundingClientRect();
                    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                    out.push((el.id || el.textContent.trim() || el.tagName) + " under " + (hit ? hit.id || hit.className || hit.tagName : "nothing"));
                }
            }
            return { count: controls.length, out };
        }, reachedEverywhere.toString());
        assert.ok(covered.count >= 30, `${view}: ${covered.count} controls checked`);
        assert.deepEqual(covered.out, [], `${view} at 400 %`);
        if (view === "control") {
            await page.evaluate(() => document.querySelector("#msg").scrollIntoView({ block: "center" }));
            fs.mkdirSync(h.SCREENSHOTS, { recursive: true });
            await page.screenshot({ path: path.join(h.SCREENSHOTS, "control-400-percent-message.png") });
        }
        await page.close();
    }
});

test("the focus is never hidden under a sticky bar", { timeout: 90000 }, async () => {
    for (const viewport of [{ width: 1280, height: 720 }, { width: 390, height: 844 }]) {
        const browser = await browserFor(viewport);
        for (const view of ["control", "display"]) {
            const page = await openPanel(browser, view);
            await page.evaluate(() => { document.activeElement.blur(); window.scrollTo(0, 0); });
            const hidden = [];
            const seen = new Set();
            for (let i = 0; i < 120; ++i) {
                await page.keyboard.press("Tab");
                const where = await page.evaluate((reached) => new Promise((resolve) => requestAnimationFrame(() => {
                    const el = document.activeElement;
                    if (!el || el === document.body) { resolve(null); return; }
                    const name = el.id || el.getAttribute("aria-label") || el.textContent.trim() || el.tagName;
                    const index = [...document.querySelectorAll("*")].indexOf(el);
                    resolve({ name, index, shown: eval("(" + reached + ")")(el) });
                })), reachedEverywhere.toString());
                if (!where) continue;
                if (seen.has(where.index)) break;
                seen.add(where.index);
                if (!where.shown) hidden.push(where.name);
            }
            assert.ok(seen.size >= 30, `${view} at ${viewport.width}×${viewport.height}: ${seen.size} tab stops`);
            assert.deepEqual(hidden, [], `${view} at ${viewport.width}×${viewport.height}: focused but hidden`);
            await page.close();
        }
    }
});

test("a phone held sideways opens /control with its main buttons on screen", { timeout: 60000 }, async () => {
    for (const viewport of [{ width: 844, height: 390 }, { width: 915, height: 412 }]) {
        const browser = await browserFor(viewport, { deviceScaleFactor: 3, isMobile: true, hasTouch: true });
        const page = await openPanel(browser, "control");
        const away = await page.evaluate((reached) => {
            const reachedEverywhere = eval("(" + reached + ")");
            return ["#toggle", "#next", "#blackout", "#prev", "#reset"].filter((sel) => !reachedEverywhere(document.querySelector(sel)));
        }, reachedEverywhere.toString());
        assert.equal(await page.evaluate(() => scrollY), 0);
        assert.deepEqual(away, [], `${viewport.width}×${viewport.height}`);
        if (viewport.width === 844) {
            fs.mkdirSync(h.SCREENSHOTS, { recursive: true });
            await page.screenshot({ path: path.join(h.SCREENSHOTS, "control-phone-sideways.png") });
        }
        await page.close();
    }
});
