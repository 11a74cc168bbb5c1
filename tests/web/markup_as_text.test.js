// Texts from the timer (message, titles, speakers, notes, quick messages) are shown as the very
// characters typed: markup in them is displayed, never built into the page, and runs nothing.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness");

const trap = (name) => `<img src=x onerror="window.__ran=(window.__ran||[]).concat('${name}')">`;
const message = "Look " + trap("message") + " <b>here</b>";
const saved = {
    state: {
        segments: [
            h.segment("11111111-2222-4333-8444-555555555555", "Intro " + trap("title"), 300,
                { speaker: "<i>Sam</i>" + trap("speaker"), notes: "<script>window.__ran=['notes']</script>" }),
            h.segment("21111111-2222-4333-8444-555555555555", "Next " + trap("next"), 300, { speaker: trap("nextspeaker") }),
        ],
        log: [{ id: "31111111-2222-4333-8444-555555555555", title: "Earlier " + trap("report"), speaker: "", planned: 60,
            actual: 61, endedAt: 1700000000 }],
    },
    look: { quick: ["Wrap " + trap("quick")] },
};

test("markup in the timer's texts is shown as text and runs nothing", { timeout: 40000 }, async () => {
    const home = h.makeHome({ saved });
    let server, browser;
    try {
        server = await h.startServer(home);
        await h.commands(server, [{ op: "load", value: 0 }, { op: "message", text: message }]);
        browser = await h.launchBrowser({ width: 1280, height: 720 });
        const checks = {
            display: [[".face .msgtext", message], [".face .title", saved.state.segments[0].title],
                [".face .speaker", saved.state.segments[0].speaker],
                [".face .next", "Next: " + saved.state.segments[1].title + " \u2013 " + saved.state.segments[1].speaker]],
            control: [["#notes", "Notes: " + saved.state.segments[0].notes], ["#quick button", saved.look.quick[0]],
                ["#position", "1 of 2: " + saved.state.segments[0].title]],
            agenda: [["#agendaLines li .t", saved.state.segments[0].title], ["#report li .t", saved.state.log[0].title]],
        };
        for (const [view, expected] of Object.entries(checks)) {
            const page = await browser.context.newPage();
            if (view === "control") await page.addInitScript((code) => sessionStorage.setItem("velmora.code", code), server.code);
            await page.goto(server.base + "/" + view);
            for (const [selector, text] of expected) {
                await page.waitForFunction(([sel, want]) => {
                    const el = document.querySelector(sel);
                    return el && el.textContent === want;
                }, [selector, text], { timeout: 5000 }).catch(async () => {
                    assert.equal(await page.evaluate((sel) => document.querySelector(sel)?.textContent, selector), text, selector);
                });
            }
            await page.waitForTimeout(300); // time for any image error handler to fire
            const found = await page.evaluate(() => ({
                ran: window.__ran || null,
                images: [...document.querySelectorAll("img")].filter((img) => !img.classList.contains("logo")).length,
                bold: document.querySelectorAll("body b, body i").length,
                scripts: document.scripts.length,
            }));
            assert.deepEqual(found, { ran: null, images: 0, bold: 0, scripts: 1 }, view);
            await page.close();
        }
    } finally {
        if (browser) await browser.close();
        await h.stopServer(server);
        h.removeHome(home);
    }
});

test("the page builds no markup from strings", () => {
    for (const part of ["page.html", "rules.js", "page.js"]) {
        const text = fs.readFileSync(path.join(__dirname, "..", "..", "resources", "web", part), "utf8");
        for (const sink of ["innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "new Function"])
            assert.equal(text.includes(sink), false, `${sink} in ${part}`);
    }
});
