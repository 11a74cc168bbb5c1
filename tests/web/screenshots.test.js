// The three views on a phone held upright and on a 1080p screen: every part of the timer face stays
// inside the screen at its place, nothing spills sideways on the control and running-order pages,
// and a picture of each view is kept in the build folder for a person to look at.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness");

const lines = [
    h.segment("6F1C2A52-6D0B-4C39-9E51-2B7D7A0E3C11", "Welcome", 300, { speaker: "Mara Lind", startAt: "09:00", actual: 312 }),
    h.segment("0B8E4E2D-1B7A-4F7C-8D42-5A9C3E2F6B22", "Keynote: Building for the long run", 1200,
        { speaker: "Dr. Ana Okafor", notes: "Mic 2. Slides on the left screen." }),
    h.segment("9A3D5C7E-2F1B-4E8A-B6C4-7D2E1F0A9B33", "Panel", 900, { speaker: "Three guests" }),
    h.segment("C4B2A1F0-3E5D-4C6B-9A8F-1E2D3C4B5A44", "Closing words", 300),
];
const saved = {
    state: {
        segments: lines, index: -1,
        log: [{ id: "D1E2F3A4-B5C6-4D7E-8F90-A1B2C3D4E5F6", title: "Welcome", speaker: "Mara Lind", planned: 300,
            actual: 312, endedAt: 1700000000 }],
    },
    look: { logoRev: 1 },
};

const views = ["display", "control", "agenda"];
const sizes = [{ width: 390, height: 844 }, { width: 1920, height: 1080 }];

test("the views fit phones and large screens", { timeout: 80000 }, async () => {
    const home = h.makeHome({ saved, logo: h.png(400, 100, [42, 111, 219]) });
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [
            { op: "load", value: 1 },
            { op: "message", text: "Five minutes left, then questions" },
            { op: "msgcolor", text: "yellow" },
            { op: "showclock", value: 1 },
            { op: "start" },
        ]);
        await h.sleep(1500); // some progress on the bar
        fs.mkdirSync(h.SCREENSHOTS, { recursive: true });
        browser = await h.launchBrowser();
        for (const size of sizes) {
            for (const view of views) {
                const page = await browser.context.newPage();
                await page.setViewportSize(size);
                if (view === "control") await page.addInitScript((code) => sessionStorage.setItem("velmora.code", code), server.code);
                await page.goto(server.base + "/" + view);
                await page.waitForFunction(() => [...document.querySelectorAll(".time, #agendaTime")]
                    .some((t) => /\d:\d\d/.test(t.textContent)));
                if (view === "display") await page.waitForFunction(() => !document.querySelector(".logo").hidden);
                await page.waitForTimeout(300);
                const facts = await page.evaluate(() => {
                    const box = (sel) => {
                        const el = document.querySelector(sel);
                        if (!el || el.getClientRects().length === 0) return null;
                        const r = el.getBoundingClientRect();
                        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
                    };
                    const textBox = (sel) => {
                        const range = document.createRange();
                        range.selectNodeContents(document.querySelector(sel));
                        const r = range.getBoundingClientRect();
                        return { left: r.left, right: r.right, width: r.width };
                    };
                    return {
                        W: innerWidth, H: innerHeight, scrollWidth: document.scrollingElement.scrollWidth,
                        title: box(".face .title"), speaker: box(".face .speaker"), time: box(".face .time"),
                        timeText: box(".face .time") && textBox(".face .time"), bar: box(".face .bar"),
                        box: box(".face .box"), bottom: box(".face .bottom"), next: box(".face .next"),
                        logo: box(".face .logo"), column: box(".face .column"),
                    };
                });
                const file = path.join(h.SCREENSHOTS, `${view}-${size.width}x${size.height}.png`);
                await page.screenshot({ path: file, fullPage: view !== "display" });
                assert.ok(facts.scrollWidth <= facts.W, `${view} at ${size.width}: the page is wider than the screen`);
                if (view === "display") {
                    const { W, H } = facts;
                    const inside = (name, r) => {
                        assert.ok(r, `${name} is shown`);
                        assert.ok(r.left >= -0.5 && r.right <= W + 0.5 && r.top >= -0.5 && r.bottom <= H + 0.5,
                            `${name} at ${size.width}x${size.height} leaves the screen: ${JSON.stringify(r)}`);
                    };
                    for (const name of ["title", "speaker", "time", "bar", "box", "bottom", "logo"]) inside(name, facts[name]);
                    inside("the time's digits", { ...facts.timeText, top: 0, bottom: 0 });
                    assert.ok(facts.timeText.width <= 0.92 * W + 1, "the time keeps its side insets");
                    assert.ok(Math.abs(facts.bar.width - 0.8 * W) < 1, "the bar is 0.8 W wide");
                    assert.ok(facts.logo.width <= 0.16 * W + 0.5 && facts.logo.height <= 0.12 * H + 0.5, "the logo stays small");
                    assert.ok(Math.abs(facts.logo.left - 0.03 * H) < 1 && Math.abs(facts.logo.top - 0.03 * H) < 1, "the logo sits in the corner");
                    const rows = ["title", "speaker", "time", "bar", "box"].map((n) => facts[n]);
                    for (let i = 1; i < rows.length; ++i)
                        assert.ok(rows[i].top >= rows[i - 1].bottom - 1, `rows ${i - 1} and ${i} overlap at ${size.width}`);
                    assert.ok(facts.box.bottom <= facts.bottom.top + 1, `the message runs into the bottom line at ${size.width}`);
                }
                await page.close();
            }
        }
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
});

// Pictures of the controller at the moments that matter on stage, on a phone and a 1080p screen: a
// press that failed and a lock-out, each with its bar in view, and the panel as a thumb meets it.
test("a failed press and a lock-out show in view on phones and large screens", { timeout: 80000 }, async () => {
    const home = h.makeHome({ saved });
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [{ op: "load", value: 1 }]);
        fs.mkdirSync(h.SCREENSHOTS, { recursive: true });
        browser = await h.launchBrowser();
        const moments = [
            ["panel", null, ""],
            ["press-failed", (route) => route.abort("connectionrefused"), "The timer cannot be reached."],
            ["locked-out", (route) => route.fulfill({ status: 429, contentType: "application/json", body: '{"ok":false,"wait":true}' }),
                "Too many tries. Wait a minute."],
        ];
        for (const size of sizes) {
            for (const [name, answer, text] of moments) {
                const page = await browser.context.newPage();
                await page.setViewportSize(size);
                await page.addInitScript((code) => sessionStorage.setItem("velmora.code", code), server.code);
                await page.goto(server.base + "/control");
                await page.waitForSelector("#panel:not([hidden])");
                await page.waitForFunction(() => document.querySelector("#position").textContent.startsWith("2 of 4"));
                if (answer) {
                    await page.route("**/cmd?*", answer);
                    await page.click("#toggle");
                    await page.waitForSelector("#problem:not([hidden])", { timeout: 6000 });
                    assert.equal(await page.textContent("#problem"), text);
                    const r = await page.evaluate(() => document.querySelector("#problem").getBoundingClientRect().toJSON());
                    assert.ok(r.top >= 0 && r.bottom <= size.height, `${name} at ${size.width}: the bar is off screen`);
                }
                await page.waitForTimeout(200);
                await page.screenshot({ path: path.join(h.SCREENSHOTS, `${name}-${size.width}x${size.height}.png`) });
                await page.close();
            }
        }
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
});
