// A phone in a stage manager's hand: Start/Pause, Reset, Previous, Next and Blackout stay in reach
// wherever the panel is scrolled; a line is loaded only by a second tap, so brushing the list while
// scrolling loads nothing; the running order page opens on the current line.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const lines = Array.from({ length: 40 }, (_, i) =>
    h.segment(`00000000-0000-4000-8000-${String(i).padStart(12, "0")}`, `Line ${i + 1}`, 300, { speaker: "Speaker " + (i + 1) }));

let home, server, browser;

test.before(async () => {
    home = h.makeHome({ saved: { state: { segments: lines, index: 2 } } });
    server = await h.startServer(home);
    browser = await h.launchBrowser({ width: 390, height: 844 });
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

const stateOf = async () => (await h.getState(server)).state;
const thumbButtons = ["#toggle", "#reset", "#blackout", "#prev", "#next"];

async function reachable(page) {
    return page.evaluate((ids) => ids.filter((sel) => {
        const el = document.querySelector(sel);
        if (!el || el.getClientRects().length === 0) return true;
        const r = el.getBoundingClientRect();
        if (!(r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth)) return true;
        const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return !(hit && (hit === el || el.contains(hit)));
    }), thumbButtons);
}

test("the main buttons stay in reach however far the panel is scrolled", { timeout: 40000 }, async () => {
    for (const view of ["control", "display"]) {
        const page = await browser.context.newPage();
        await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
        await page.goto(server.base + "/" + view);
        if (view === "display") {
            await page.waitForFunction(() => /\d:\d\d/.test(document.querySelector(".face .time").textContent));
            await page.click("#controlButton");
        }
        await page.waitForSelector("#panel:not([hidden])");
        await page.waitForFunction(() => document.querySelector("#position").textContent.startsWith("3 of 40"));
        const scroller = view === "control" ? "document.scrollingElement" : "document.querySelector('#sheet')";
        for (const share of [0, 0.5, 1]) {
            await page.evaluate(([s, k]) => { const el = eval(s); el.scrollTop = k * (el.scrollHeight - el.clientHeight); },
                [scroller, share]);
            await page.waitForTimeout(100);
            assert.deepEqual(await reachable(page), [], `${view} scrolled to ${share * 100} %`);
        }
        await page.close();
    }
});

test("a line is loaded only by a second tap on it", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/control");
    await page.waitForSelector("#panel:not([hidden])");
    const posts = [];
    page.on("request", (request) => { if (request.url().includes("/cmd")) posts.push(request.postData()); });
    const load = page.locator("#panelLines li").nth(6).locator("button.load");
    await load.click();
    await h.sleep(400);
    assert.deepEqual(posts, [], "one tap loads nothing");
    assert.equal(await load.textContent(), "Tap again to load");
    await load.click();
    await h.waitFor(async () => (await stateOf()).index === 6, 3000, "line 7 to load");
    assert.deepEqual(posts.map((b) => JSON.parse(b)), [{ op: "load", value: 6 }]);

    // An armed line lets go by itself.
    const other = page.locator("#panelLines li").nth(9).locator("button.load");
    await other.click();
    await h.sleep(4500);
    await other.click();
    await h.sleep(400);
    assert.equal(posts.length, 1, "a tap long after the first only arms the line again");
    await page.close();
});

test("the running order opens on the current line and follows it", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "load", value: 30 }]);
    const page = await browser.context.newPage();
    await page.goto(server.base + "/agenda");
    const visible = (index) => page.evaluate((i) => {
        const el = document.querySelectorAll("#agendaLines li")[i];
        if (!el || !el.classList.contains("loaded")) return false;
        const r = el.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= innerHeight;
    }, index);
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 40);
    await h.waitFor(() => visible(30), 2000, "line 31 on screen");
    await h.commands(server, [{ op: "load", value: 2 }]);
    await h.waitFor(() => visible(2), 3000, "line 3 on screen");
    await page.close();
});
