// The page hears of a change through the push stream and paints it on arrival, with no /state
// request in between; when the stream is refused it polls instead; seven tabs of one browser share
// one stream, so none of them waits behind the browser's six connections per server.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const titleOf = (page) => page.evaluate(() => document.querySelector(".face .title").textContent);

async function withServer(body) {
    const home = h.makeHome();
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [{ op: "title", text: "Before" }]);
        browser = await h.launchBrowser({ width: 640, height: 360 });
        await body(server, browser);
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
}

// Requests for /state a page makes, with the instant each went out.
function stateRequests(page) {
    const sent = [];
    page.on("request", (request) => {
        if (new URL(request.url()).pathname === "/state") sent.push(Date.now());
    });
    return sent;
}

test("a change arrives through the stream and is painted at once", { timeout: 60000 }, async () => {
    await withServer(async (server, browser) => {
        const page = await browser.context.newPage();
        const polls = stateRequests(page);
        await page.goto(server.base + "/display");
        await page.waitForFunction(() => document.documentElement.dataset.feed === "stream", null, { timeout: 5000 });
        await page.waitForFunction(() => document.querySelector(".face .title").textContent === "Before");
        // The page's first few round trips for its clock come quickly; after them, only the stream.
        await h.waitFor(async () => polls.length >= 6, 10000, "the first round trips");
        await h.sleep(700);

        for (let i = 1; i <= 5; ++i) {
            const text = "Live " + i;
            const sent = Date.now();
            await h.command(server, { op: "title", text });
            await page.waitForFunction((t) => document.querySelector(".face .title").textContent === t, text,
                { timeout: 2000, polling: "raf" });
            // How fast is for the benchmark; here, that the stream alone brought it.
            assert.equal(polls.filter((at) => at >= sent).length, 0, "painted without asking /state");
        }
        // While the stream is open, /state goes out once every ten seconds, for the clock, after the
        // first few round trips.
        const before = polls.length;
        await h.sleep(3000);
        assert.ok(polls.length - before <= 1, `${polls.length - before} /state requests in 3 s`);
        assert.equal(await page.isHidden("#badge"), true, "an idle stream is no reason to reconnect");
    });
});

test("a refused stream falls back to polling", { timeout: 60000 }, async () => {
    await withServer(async (server, browser) => {
        const page = await browser.context.newPage();
        let refused = 0;
        await page.route("**/events", (route) => { refused += 1; return route.fulfill({ status: 503, body: "no" }); });
        const polls = stateRequests(page);
        await page.goto(server.base + "/display");
        await page.waitForFunction(() => document.querySelector(".face .title").textContent === "Before");
        await h.waitFor(async () => refused > 0, 5000, "the page to ask for the stream");
        assert.equal(await page.evaluate(() => document.documentElement.dataset.feed), "poll");

        await h.command(server, { op: "title", text: "Polled" });
        await page.waitForFunction(() => document.querySelector(".face .title").textContent === "Polled", null,
            { timeout: 3000 });
        const before = polls.length;
        await h.sleep(2000);
        assert.ok(polls.length - before >= 3, `only ${polls.length - before} /state requests in 2 s`);
        assert.equal(await page.isHidden("#badge"), true);
    });
});

test("seven tabs share one stream and all follow every change", { timeout: 90000 }, async () => {
    await withServer(async (server, browser) => {
        const pages = [];
        for (let i = 0; i < 7; ++i) {
            const page = await browser.context.newPage();
            await page.goto(server.base + "/display");
            pages.push(page);
        }
        for (const page of pages)
            await page.waitForFunction(() => document.querySelector(".face .title").textContent === "Before");
        await h.waitFor(async () => {
            const open = await Promise.all(pages.map((page) => page.evaluate(() => document.documentElement.dataset.feed === "stream")));
            return open.filter(Boolean).length === 1;
        }, 10000, "one tab to hold the stream");

        for (let i = 1; i <= 3; ++i) {
            const text = "Tab change " + i;
            await h.command(server, { op: "title", text });
            for (const page of pages)
                await page.waitForFunction((t) => document.querySelector(".face .title").textContent === t, text,
                    { timeout: 2000 });
        }
        // Every tab can still reach the server: no connection waits behind held streams.
        for (const page of pages) {
            const took = await page.evaluate(async () => {
                const began = performance.now();
                await fetch("/state", { cache: "no-store" });
                return performance.now() - began;
            });
            assert.ok(took < 5000, `a request took ${took} ms`); // one waiting behind the streams never ends
        }
        // The tab holding the stream goes away: another takes it over.
        const holder = (await Promise.all(pages.map((page) => page.evaluate(() => document.documentElement.dataset.feed === "stream")))).indexOf(true);
        await pages[holder].close();
        pages.splice(holder, 1);
        await h.waitFor(async () => {
            const open = await Promise.all(pages.map((page) => page.evaluate(() => document.documentElement.dataset.feed === "stream")));
            return open.filter(Boolean).length === 1;
        }, 10000, "another tab to take the stream over");
        await h.command(server, { op: "title", text: "After" });
        for (const page of pages)
            await page.waitForFunction(() => document.querySelector(".face .title").textContent === "After", null,
                { timeout: 2000 });
        assert.equal(await titleOf(pages[0]), "After");
    });
});
