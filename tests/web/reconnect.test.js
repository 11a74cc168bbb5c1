// When the timer stops answering, the display keeps counting on its own and shows "Reconnecting…"
// within a few seconds; when the timer is back on the same address the badge goes away by itself.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

// The same home normally gets the same port back; another program may take it meanwhile, so try a
// few times before giving up.
async function restartOnPort(home, port) {
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline) {
        const server = await h.startServer(home);
        if (server.port === port) return server;
        await h.stopServer(server);
        await h.sleep(300);
    }
    throw new Error("port " + port + " did not come back");
}

test("shows Reconnecting… while the timer is away and recovers by itself", { timeout: 60000 }, async () => {
    const home = h.makeHome();
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [{ op: "set", value: 300 }, { op: "start" }]);
        browser = await h.launchBrowser({ width: 800, height: 600 });
        const page = await browser.context.newPage();
        await page.goto(server.base + "/display");
        await page.waitForFunction(() => /^4:5\d$/.test(document.querySelector(".face .time").textContent));
        assert.equal(await page.isHidden("#badge"), true);

        const port = server.port;
        await h.stopServer(server);
        const stopped = Date.now();
        await page.waitForSelector("#badge:not([hidden])", { timeout: 5000 });
        const after = (Date.now() - stopped) / 1000;
        assert.ok(after <= 4, `the badge took ${after} s`);
        assert.equal(await page.textContent("#badge"), "Reconnecting…");

        const before = await page.textContent(".face .time");
        await page.waitForFunction((t) => document.querySelector(".face .time").textContent !== t, before, { timeout: 2500 });

        server = await restartOnPort(home, port);
        await page.waitForSelector("#badge", { state: "hidden", timeout: 4000 });
        assert.match(await page.textContent(".face .time"), /^4:\d\d$/);
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
});
