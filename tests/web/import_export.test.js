// Running orders in and out of the browser, for someone with the control code: choosing a
// spreadsheet's CSV on the running-order page appends its lines and says so below the buttons; a
// file too large for the timer is refused before it is sent; the export downloads the CSV file.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const h = require("./harness");

const spreadsheet = path.join(__dirname, "..", "data", "rundown_spreadsheet_1252.csv");
const saved = { state: { segments: [h.segment("A1111111-2222-4333-8444-555555555555", "Doors", 600)] } };

let home, server, browser, files;

test.before(async () => {
    home = h.makeHome({ saved });
    files = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-files-"));
    server = await h.startServer(home);
    browser = await h.launchBrowser({ width: 1024, height: 768 });
});

test.after(async () => {
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
    if (files) fs.rmSync(files, { recursive: true, force: true });
});

const titles = async () => (await h.getState(server)).state.segments.map((line) => line.title);

test("the buttons are there only with the code", { timeout: 20000 }, async () => {
    const page = await browser.context.newPage();
    await page.goto(server.base + "/agenda");
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 1);
    assert.equal(await page.isHidden("#orderTools"), true);
    await page.close();
});

test("choosing a file imports it and shows the sentence; the export downloads the file", { timeout: 40000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript((code) => sessionStorage.setItem("velmora.code", code), server.code);
    await page.goto(server.base + "/agenda");
    await page.waitForSelector("#importOrder", { state: "visible" });
    assert.equal(await page.textContent("#importOrder"), "Import a running order\u2026");
    assert.equal(await page.textContent("#exportOrder"), "Export the running order");

    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importOrder")]);
    await chooser.setFiles(spreadsheet);
    await page.waitForFunction(() => !document.querySelector("#orderNote").hidden);
    assert.equal(await page.textContent("#orderNote"), "Added 3 lines.");
    assert.equal(await page.getAttribute("#orderNote", "class"), "problem done");
    assert.deepEqual(await titles(), ["Doors", "Begr\u00fc\u00dfung", "Preis \"\u20ac 5\" \u2013 Tombola", "Kaffeepause"]);
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 4);

    // A file the timer would not take is refused here, with nothing sent.
    const large = path.join(files, "large.csv");
    fs.writeFileSync(large, "Line,5\r\n".repeat(32769)); // 262,152 bytes
    const [again] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importOrder")]);
    await again.setFiles(large);
    await page.waitForFunction(() => document.querySelector("#orderNote").textContent.startsWith("That file is too large."));
    assert.equal(await page.getAttribute("#orderNote", "class"), "problem");
    // A file without lines gives the timer's own sentence.
    const empty = path.join(files, "empty.csv");
    fs.writeFileSync(empty, "");
    const [third] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importOrder")]);
    await third.setFiles(empty);
    await page.waitForFunction(() => document.querySelector("#orderNote").textContent.startsWith("No lines"));
    assert.equal(await page.textContent("#orderNote"), "No lines with a title and a time were found in that file.");
    assert.equal((await titles()).length, 4);

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#exportOrder")]);
    assert.equal(download.suggestedFilename(), "Running order.csv");
    const bytes = fs.readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = bytes.subarray(3).toString("utf8").split("\r\n");
    assert.equal(lines[0], "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under");
    assert.equal(lines[2], "Begr\u00fc\u00dfung,5:00,Zo\u00eb M\u00fcller,Caf\u00e9 \u00f6ffnet,09:00,,");
    assert.equal(lines.length, 6); // four lines, and the text ends with a line break
    assert.equal(await page.isHidden("#orderNote"), true, "a download that worked leaves nothing to say");
    await page.close();
});
