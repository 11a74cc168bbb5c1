// The running-order page lists the imported lines with their planned lengths and starts, marks the
// loaded line, shows the times taken and their differences, the totals, the schedule and the
// timing report; the controller shows the position and notes and loads a line from its list.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const saved = {
    state: {
        segments: [
            h.segment("A1111111-2222-4333-8444-555555555555", "Opening", 300, { speaker: "Ana", startAt: "09:00", actual: 305 }),
            h.segment("B1111111-2222-4333-8444-555555555555", "Keynote", 900, { speaker: "Ben", notes: "Water on the lectern." }),
            h.segment("C1111111-2222-4333-8444-555555555555", "Panel", 300, { actual: 290 }),
        ],
        log: [
            { id: "D1111111-2222-4333-8444-555555555555", title: "Opening", speaker: "Ana", planned: 300, actual: 305.7, endedAt: 1700000000 },
            { id: "E1111111-2222-4333-8444-555555555555", title: "Panel", speaker: "", planned: 300, actual: 290, endedAt: 1700000900 },
        ],
    },
};

let home, server, browser;

test.before(async () => {
    home = h.makeHome({ saved });
    server = await h.startServer(home);
    await h.commands(server, [{ op: "load", value: 1 }]);
    browser = await h.launchBrowser({ width: 1024, height: 768 });
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

test("lists the lines with the loaded one marked, the totals and the report", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.goto(server.base + "/agenda");
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 3);
    const seen = await page.evaluate(() => ({
        rows: [...document.querySelectorAll("#agendaLines li")].map((li) => ({
            title: li.querySelector(".t").textContent,
            caption: li.querySelector(".cap")?.textContent ?? "",
            planned: li.querySelector(".planned").textContent,
            diff: li.querySelector(".diff span")?.textContent ?? "",
            diffClass: li.querySelector(".diff span")?.className ?? "",
            loaded: li.getAttribute("aria-current") === "true",
        })),
        total: document.querySelector("#agendaTotal").textContent,
        schedule: document.querySelector("#agendaSchedule").textContent,
        report: [...document.querySelectorAll("#report li")].map((li) => [...li.children].map((c) => c.textContent)),
        reportClasses: [...document.querySelectorAll("#report li .diff span")].map((s) => s.className),
        load: document.querySelectorAll("#agendaLines .load").length,
    }));
    assert.deepEqual(seen.rows, [
        { title: "Opening", caption: "Ana \u00b7 at 09:00", planned: "5:00", diff: "+0:05", diffClass: "over", loaded: false },
        { title: "Keynote", caption: "Ben", planned: "15:00", diff: "", diffClass: "", loaded: true },
        { title: "Panel", caption: "", planned: "5:00", diff: "\u22120:10", diffClass: "under", loaded: false },
    ]);
    assert.equal(seen.total, "3 lines, 25:00 in total.");
    assert.equal(seen.schedule, "0:05 ahead");
    assert.deepEqual(seen.report, [["Panel", "4:50 of 5:00", "\u22120:10"], ["Opening", "5:05 of 5:00", "+0:05"]]);
    assert.deepEqual(seen.reportClasses, ["under", "over"]);
    assert.equal(seen.load, 0, "no loading without the control code");
    await page.close();
});

test("the controller shows the position and notes and loads a line from its list", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript((code) => sessionStorage.setItem("velmora.code", code), server.code);
    await page.goto(server.base + "/control");
    await page.waitForFunction(() => document.querySelector("#position").textContent === "2 of 3: Keynote");
    assert.equal(await page.textContent("#notes"), "Notes: Water on the lectern.");
    assert.equal(await page.isEnabled("#prev"), true);
    assert.equal(await page.isEnabled("#next"), true);
    assert.equal(await page.textContent("#scheduleText"), "0:05 ahead");

    await page.click("#panelLines li:nth-child(3) .load"); // arms the line
    await page.click("#panelLines li:nth-child(3) .load"); // loads it
    await h.waitFor(async () => (await h.getState(server)).state.index === 2, 3000, "the third line to load");
    await page.waitForFunction(() => document.querySelector("#position").textContent === "3 of 3: Panel");
    assert.equal(await page.isDisabled("#next"), true, "no next line after the last");
    assert.equal(await page.isHidden("#notes"), true, "a line without notes shows none");

    await page.click("#prev");
    await h.waitFor(async () => (await h.getState(server)).state.index === 1, 3000, "the previous line");

    // The same tab's running-order page can load lines too, since it knows the code.
    await page.goto(server.base + "/agenda");
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines .load").length === 3);
    await page.click("#agendaLines li:nth-child(1) .load"); // arms the line
    await page.click("#agendaLines li:nth-child(1) .load"); // loads it
    await h.waitFor(async () => (await h.getState(server)).state.index === 0, 3000, "the first line");
    await page.waitForFunction(() => document.querySelector("#agendaLines li:nth-child(1)").getAttribute("aria-current") === "true");
    await page.close();
});

test("the control code can be typed on the running order page with a button", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.goto(server.base + "/agenda");
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 3);
    const button = page.getByRole("button", { name: "Enter the control code" });
    assert.equal(await button.isVisible(), true, "the button is on the page");
    await button.click();
    await page.waitForSelector("#sheet #codeForm:not([hidden])");
    assert.equal(await page.evaluate(() => document.activeElement.id), "code", "the field has the focus");
    await page.fill("#code", server.code);
    await page.press("#code", "Enter");
    await page.waitForSelector("#sheet #panel:not([hidden])");
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines .load").length === 3);
    assert.equal(await page.isVisible("#orderTools"), true, "the running order's own tools come too");
    await page.click("#sheetClose");
    await page.waitForSelector("#sheet", { state: "hidden" });
    assert.equal(await page.textContent("#agendaControl"), "Open the controls");
    await page.click("#agendaControl");
    await page.waitForSelector("#sheet #panel:not([hidden])");
    assert.equal(await page.getAttribute("#agendaControl", "aria-expanded"), "true");
    await page.close();
});
