// The message a speaker gets is the message that was sent: the field keeps at most 200 characters
// as the timer counts them (not UTF-16 units) and shows the count; a message too long for two lines
// on the display ends in a visible "…".
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness");

let server, browser;
h.serverAndBrowser({ width: 390, height: 844 }, (made) => ({ server, browser } = made));

test("the message field keeps 200 characters as the timer counts them and shows the count", { timeout: 30000 }, async () => {
    const page = await browser.context.newPage();
    await page.addInitScript((c) => sessionStorage.setItem("velmora.code", c), server.code);
    await page.goto(server.base + "/control");
    await page.waitForSelector("#panel:not([hidden])");
    const family = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}";
    const rows = [
        ["a", 250, 200], ["e\u0301", 150, 150], [family, 201, 200], ["\u{1F1E9}\u{1F1EA}", 199, 199],
    ];
    for (const [unit, typed, kept] of rows) {
        await page.fill("#msg", unit.repeat(typed));
        assert.equal(await page.inputValue("#msg"), unit.repeat(kept), `${typed} × ${JSON.stringify(unit)}`);
        assert.equal(await page.textContent("#msgCount"), `${kept} / 200`);
        assert.equal(await page.isVisible("#msgCount"), true);
    }
    await page.fill("#msg", family.repeat(200));
    await page.click("#show");
    await h.waitFor(async () => (await h.getState(server)).state.message === family.repeat(200), 3000,
        "the whole message to arrive");
    await page.close();
});

test("a message cut to two lines on the display ends in a visible ellipsis", { timeout: 30000 }, async () => {
    const words = "Please wrap up now because the next speaker is waiting and the room must be cleared for lunch ";
    const message = words.repeat(3).slice(0, 200);
    await h.commands(server, [{ op: "message", text: message }]);
    for (const size of [{ width: 390, height: 844 }, { width: 1920, height: 1080 }]) {
        const page = await browser.context.newPage();
        await page.setViewportSize(size);
        await page.goto(server.base + "/display");
        await page.waitForFunction(() => document.querySelector(".face .msgtext").textContent !== "");
        await page.waitForTimeout(300);
        const facts = await page.evaluate(() => {
            const el = document.querySelector(".face .msgtext");
            const text = el.textContent;
            const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
            const range = document.createRange();
            range.setStart(el.firstChild, text.length - 1);
            range.setEnd(el.firstChild, text.length);
            const last = range.getBoundingClientRect();
            const box = el.getBoundingClientRect();
            return { text, lines: Math.round(box.height / lineHeight), last, box };
        });
        assert.ok(facts.text.endsWith("\u2026"), `the shown text ends in an ellipsis: ${facts.text}`);
        assert.ok(message.startsWith(facts.text.slice(0, -1).trimEnd()), "the rest is the start of the message");
        assert.ok(facts.lines <= 2, `${facts.lines} lines`);
        assert.ok(facts.last.width > 0 && facts.last.right <= facts.box.right + 0.5 && facts.last.bottom <= facts.box.bottom + 0.5,
            "the ellipsis is drawn inside the box");
        fs.mkdirSync(h.SCREENSHOTS, { recursive: true });
        await page.screenshot({ path: path.join(h.SCREENSHOTS, `message-200-${size.width}x${size.height}.png`) });
        await page.close();
    }
});
