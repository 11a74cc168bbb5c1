// The page's timer face on every kind of screen: the time is shown whole and inside its insets at
// phone to 4K sizes, upright and sideways, for every kind of time text; no row runs under the logo;
// the hint to keep a phone's screen on stays off the bottom line.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const viewports = [
    [320, 568], [360, 640], [375, 667], [390, 844], [412, 915], [430, 932], [568, 320], [640, 360],
    [667, 375], [844, 390], [915, 412], [932, 430], [768, 1024], [1024, 768], [820, 1180], [1180, 820],
    [1024, 1366], [1366, 1024], [1280, 720], [1280, 800], [1280, 1024], [1366, 768], [1440, 900],
    [1536, 864], [1600, 1200], [1680, 1050], [1920, 1080], [1920, 1200], [2560, 1080], [2560, 1440],
    [3440, 1440], [3840, 2160], [1080, 1920], [5120, 1440],
].map(([width, height]) => ({ width, height }));

// Where the time is drawn, from the range of its text (the box its glyphs are set in).
const timeFacts = () => {
    const el = document.querySelector(".face .time");
    const range = document.createRange();
    range.selectNodeContents(el);
    const box = range.getBoundingClientRect();
    return { text: el.textContent, left: box.left, right: box.right, top: box.top, bottom: box.bottom,
        size: parseFloat(el.style.fontSize), W: innerWidth, H: innerHeight };
};

// Checks the time on `pages` (one per share of the viewports, side by side) and returns the faults.
async function sweepTime(pages, what) {
    const faults = [];
    let checked = 0;
    await Promise.all(pages.map(async (page, i) => {
        for (let v = i; v < viewports.length; v += pages.length) {
            const size = viewports[v];
            await page.setViewportSize(size);
            await page.waitForTimeout(250); // the face lays itself out again within a frame or two
            const f = await page.evaluate(timeFacts);
            checked += 1;
            const where = `${what} "${f.text}" at ${size.width}x${size.height}`;
            if (f.text.includes("\u2026") || f.text === "") faults.push(`${where}: not whole`);
            else if (f.left < 0.04 * f.W - 1 || f.right > 0.96 * f.W + 1)
                faults.push(`${where}: from ${f.left.toFixed(1)} to ${f.right.toFixed(1)}`);
            else if (f.top < 0 || f.bottom > f.H) faults.push(`${where}: outside the screen`);
            else if (f.size < 0.15 * 0.42 * f.H - 0.5) faults.push(`${where}: below the smallest size`);
        }
    }));
    return { faults, checked };
}

async function openPages(browser, server, count) {
    const pages = [];
    for (let i = 0; i < count; ++i) {
        const page = await browser.context.newPage();
        await page.goto(server.base + "/display");
        pages.push(page);
    }
    return pages;
}

const showing = (pages, pattern) => Promise.all(pages.map(async (page) => {
    try {
        await page.waitForFunction((source) => new RegExp(source).test(document.querySelector(".face .time").textContent),
            pattern.source, { timeout: 5000 });
    } catch (e) {
        const shown = await page.textContent(".face .time");
        throw new Error(`the time shows "${shown}", not ${pattern}`);
    }
}));

test("the time is whole and within its insets on every screen, for every kind of time", { timeout: 280000 }, async () => {
    const home = h.makeHome();
    let server, browser;
    let faults = [], checked = 0, texts = 0;
    const sweep = async (pages, what) => {
        const result = await sweepTime(pages, what);
        faults = faults.concat(result.faults);
        checked += result.checked;
        texts += 1;
    };
    try {
        server = await h.startServer(home);
        browser = await h.launchBrowser();
        const pages = await openPages(browser, server, 4);
        const cases = [
            ["count down", [{ op: "set", value: 600 }], /^10:00$/],
            ["count down", [{ op: "set", value: 3599 }], /^59:59$/],
            ["count down", [{ op: "set", value: 3600 }], /^1:00:00$/],
            ["count down", [{ op: "set", value: 86399 }], /^23:59:59$/],
            ["count down", [{ op: "set", value: 360000 }], /^100:00:00$/],
            ["minutes", [{ op: "showsec", value: 0 }, { op: "set", value: 3900 }], /^1 h 05$/],
            ["minutes", [{ op: "set", value: 1500 }], /^25 min$/],
            ["count up", [{ op: "showsec", value: 1 }, { op: "mode", text: "up" }], /^0:00$/],
            ["over time", [{ op: "mode", text: "down" }, { op: "set", value: 1 }, { op: "start" }], /^\+0:0\d$/],
            ["clock", [{ op: "reset" }, { op: "mode", text: "clock" }], /^\d+:\d\d:\d\d[\u202f\u00a0 ][AP]M$/],
            ["clock", [{ op: "showsec", value: 0 }], /^\d+:\d\d[\u202f\u00a0 ][AP]M$/],
        ];
        for (const [what, list, pattern] of cases) {
            await h.commands(server, list);
            await showing(pages, pattern);
            await sweep(pages, what + " (en-US)");
        }
        for (const page of pages) await page.close();
        // The clock in other languages: 24 hours in German, and in Japanese.
        for (const [locale, short, medium] of [["de-DE", /^\d\d:\d\d$/, /^\d\d:\d\d:\d\d$/], ["ja-JP", /^\d+:\d\d$/, /^\d+:\d\d:\d\d$/]]) {
            const local = await h.launchBrowser(undefined, { locale });
            const localPages = await openPages(local, server, 4);
            await h.commands(server, [{ op: "showsec", value: 0 }]);
            await showing(localPages, short);
            await sweep(localPages, "clock (" + locale + ")");
            await h.commands(server, [{ op: "showsec", value: 1 }]);
            await showing(localPages, medium);
            await sweep(localPages, "clock with seconds (" + locale + ")");
            await local.close();
        }
        console.log(`checked ${checked} layouts: ${viewports.length} viewports x ${texts} time texts`);
        assert.deepEqual(faults.slice(0, 20), [], `${faults.length} of ${checked} layouts cut or spill the time`);
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
});

test("no row of the face runs under the logo", { timeout: 120000 }, async () => {
    const logos = [[600, 200], [200, 600], [400, 400]];
    const sizes = [[1366, 768], [1920, 1080], [1280, 1024], [390, 844], [3840, 2160]];
    const faults = [];
    let near = 0, checked = 0;
    for (const [lw, lh] of logos) {
        const home = h.makeHome({ saved: { state: {}, look: { logoRev: 1 } }, logo: h.png(lw, lh, [42, 111, 219]) });
        let server, browser;
        try {
            server = await h.startServer(home);
            await h.commands(server, [{ op: "title", text: "Quarterly results and the plans for the year ahead" },
                { op: "set", value: 600 }]);
            browser = await h.launchBrowser();
            const page = await browser.context.newPage();
            await page.goto(server.base + "/display");
            await page.waitForFunction(() => !document.querySelector(".face .logo").hidden);
            for (const message of ["", "Five minutes left, then questions from the room"]) {
                await h.commands(server, message ? [{ op: "message", text: message }] : [{ op: "clear" }]);
                await page.waitForFunction((shown) => document.querySelector(".face .r-message").hidden !== shown, message !== "");
                for (const [width, height] of sizes) {
                    await page.setViewportSize({ width, height });
                    await page.waitForTimeout(300);
                    const f = await page.evaluate(() => {
                        const rect = (sel) => {
                            const el = document.querySelector(sel);
                            if (!el || el.closest("[hidden]")) return null;
                            const r = el.getBoundingClientRect();
                            return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
                        };
                        return { W: innerWidth, logo: rect(".face .logo"), rows: { title: rect(".face .title"),
                            time: rect(".face .time"), bar: rect(".face .r-bar"), message: rect(".face .box") } };
                    });
                    checked += 1;
                    const where = `logo ${lw}x${lh} at ${width}x${height}${message ? " with a message" : ""}`;
                    if (!f.logo) { faults.push(`${where}: no logo`); continue; }
                    for (const [name, r] of Object.entries(f.rows)) {
                        if (!r || r.bottom <= f.logo.top || r.top >= f.logo.bottom) continue;
                        near += 1;
                        if (r.left < f.logo.right - 0.5 || r.right > f.W - f.logo.right + 0.5)
                            faults.push(`${where}: the ${name} spans ${r.left.toFixed(1)} to ${r.right.toFixed(1)} beside a logo ending at ${f.logo.right.toFixed(1)}`);
                    }
                }
            }
            await page.close();
        } finally {
            if (browser) await browser.close();
            await h.stopServer(server);
            h.removeHome(home);
        }
    }
    console.log(`checked ${checked} faces; ${near} rows were level with the logo`);
    assert.ok(near > 0, "some rows come level with the logo");
    assert.deepEqual(faults, []);
});

test("the hint to keep the screen on stays above the bottom line", { timeout: 30000 }, async () => {
    const saved = {
        state: { segments: [h.segment("6F1C2A52-6D0B-4C39-9E51-2B7D7A0E3C11", "Welcome", 300),
            h.segment("0B8E4E2D-1B7A-4F7C-8D42-5A9C3E2F6B22", "Keynote: Building for the long run", 1200,
                { speaker: "Dr. Ana Okafor" })], index: -1, showClock: true },
        look: {},
    };
    const home = h.makeHome({ saved });
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [{ op: "load", value: 0 }, { op: "showclock", value: 1 }]);
        browser = await h.launchBrowser({ width: 390, height: 844 });
        const page = await browser.context.newPage();
        await page.addInitScript(() => { delete Navigator.prototype.wakeLock; });
        await page.goto(server.base + "/display");
        await page.waitForSelector("#wakeHint:not([hidden])", { timeout: 3000 });
        await page.waitForFunction(() => document.querySelector(".face .next").textContent.startsWith("Next: "));
        await page.waitForTimeout(300);
        const f = await page.evaluate(() => {
            const rect = (sel) => document.querySelector(sel).getBoundingClientRect();
            return { hint: rect("#wakeHint"), next: rect(".face .next"), clock: rect(".face .clock"), time: rect(".face .time") };
        });
        for (const name of ["next", "clock", "time"])
            assert.ok(f.hint.bottom <= f[name].top || f.hint.top >= f[name].bottom,
                `the hint (${f.hint.top.toFixed(0)} to ${f.hint.bottom.toFixed(0)}) covers the ${name} (${f[name].top.toFixed(0)} to ${f[name].bottom.toFixed(0)})`);
        await page.close();
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
});
