// The browser's accessibility checks (axe-core, run inside the page) on every view in every state a
// user meets: the display with a message and in blackout, the control sheet with the code prompt and
// with the panel, the control page, the running order with and without the code, and a lock-out.
// No page may have a violation of serious or critical impact, nor the moderate ones about content
// outside landmarks and a missing main heading. The findings per page are printed either way.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const axeSource = require.resolve("axe-core/axe.min.js");
const lines = [
    h.segment("6F1C2A52-6D0B-4C39-9E51-2B7D7A0E3C11", "Welcome", 300, { speaker: "Mara Lind", actual: 312 }),
    h.segment("0B8E4E2D-1B7A-4F7C-8D42-5A9C3E2F6B22", "Keynote", 1200, { speaker: "Ana Okafor", notes: "Mic 2." }),
    h.segment("9A3D5C7E-2F1B-4E8A-B6C4-7D2E1F0A9B33", "Panel", 900, { speaker: "Three guests" }),
];
const barred = new Set(["serious", "critical"]);
const barredModerate = new Set(["region", "page-has-heading-one"]);

let home, server, browser;
const summary = [];

test.before(async () => {
    home = h.makeHome({ saved: { state: { segments: lines, index: 1 } } });
    server = await h.startServer(home);
    browser = await h.launchBrowser({ width: 1280, height: 800 });
});

test.after(async () => {
    console.log("axe-core findings per page:\n" + summary.join("\n"));
    if (browser) await browser.close();
    await h.stopServer(server);
    if (home) h.removeHome(home);
});

async function open(view, { code = true, viewport } = {}) {
    const page = await browser.context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    if (code) await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/" + view);
    await page.waitForFunction(() => [...document.querySelectorAll(".time, #agendaTime")].some((t) => /\d:\d\d/.test(t.textContent)));
    return page;
}

// Runs the checks once the page has settled, notes the findings under `name` and keeps the barred
// ones for the end of the test, so that every state is looked at.
const barredFindings = [];
async function check(page, name) {
    // The display's Control button fades away when nobody touches the page; it is checked awake.
    if (name.startsWith("display")) {
        await page.mouse.move(10 + summary.length, 10);
        await page.waitForTimeout(800);
    }
    await page.addScriptTag({ path: axeSource });
    const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ["violations"] });
        return result.violations.map((v) => ({ id: v.id, impact: v.impact, count: v.nodes.length,
            where: v.nodes.slice(0, 3).map((n) => n.target.join(" ")) }));
    });
    summary.push(name.padEnd(28) + (violations.length ? violations.map((v) => `${v.id} (${v.impact}) ×${v.count}`).join(", ") : "none"));
    for (const v of violations) if (barred.has(v.impact) || barredModerate.has(v.id)) barredFindings.push({ page: name, ...v });
}

test.afterEach(() => {
    const found = barredFindings.splice(0);
    assert.deepEqual(found, []);
});

test("the display, with a message, in blackout and with its control sheet", { timeout: 60000 }, async () => {
    const page = await open("display", { code: false });
    await check(page, "display");
    await h.commands(server, [{ op: "message", text: "Five minutes left" }, { op: "msgcolor", text: "red" }]);
    await page.waitForFunction(() => !document.querySelector(".face .r-message").hidden);
    await check(page, "display, message");
    await h.commands(server, [{ op: "blackout", value: 1 }]);
    await page.waitForFunction(() => document.querySelector(".face .column").hidden);
    await check(page, "display, blackout");
    await h.commands(server, [{ op: "blackout", value: 0 }, { op: "clear" }]);
    await page.click("#controlButton");
    await page.waitForSelector("#sheet #codeForm:not([hidden])");
    await check(page, "display, code prompt");
    await page.fill("#code", server.code);
    await page.click("#codeOpen");
    await page.waitForSelector("#sheet #panel:not([hidden])");
    await check(page, "display, control sheet");
    await page.close();
});

test("the control page, with the code prompt and with the panel", { timeout: 60000 }, async () => {
    const prompt = await open("control", { code: false });
    await prompt.waitForSelector("#codeForm:not([hidden])");
    await check(prompt, "control, code prompt");
    await prompt.close();
    const page = await open("control");
    await page.waitForSelector("#panel:not([hidden])");
    await check(page, "control");
    await page.setViewportSize({ width: 390, height: 844 });
    await check(page, "control, phone");
    await page.close();
});

test("the running order, without and with the code", { timeout: 60000 }, async () => {
    const plain = await open("agenda", { code: false });
    await plain.waitForFunction(() => document.querySelectorAll("#agendaLines li").length === 3);
    await check(plain, "agenda");
    await plain.close();
    const page = await open("agenda");
    await page.waitForFunction(() => document.querySelectorAll("#agendaLines li .load").length === 3);
    await check(page, "agenda, with the code");
    await page.close();
});

// Last, since it locks this address out of the timer for a minute.
test("a lock-out after too many wrong codes", { timeout: 60000 }, async () => {
    const wrong = server.code === "000000" ? "111111" : "000000";
    for (let i = 0; i < 20; ++i) await fetch(server.base + "/check?code=" + wrong).catch(() => {});
    const page = await open("control", { code: false });
    await page.waitForSelector("#codeForm:not([hidden])");
    await page.fill("#code", wrong);
    await page.click("#codeOpen");
    await page.waitForFunction(() => document.querySelector("#codeError").textContent === "Too many tries. Wait a minute.");
    await check(page, "control, locked out");
    await page.close();
});
