// A length or a time the timer cannot take is answered beside its field: a short sentence, the
// field marked invalid for assistive technology and described by the sentence, the text kept for
// correction and nothing sent; the sentence goes as soon as the text can be read.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness");

const lengthHelp = "Type a length such as 10 or 7:30 (at most 100 hours).";
const untilHelp = "Pick a time such as 11:30.";

let server, browser;
h.serverAndBrowser({ width: 390, height: 844 }, (made) => ({ server, browser } = made));

async function openControl() {
    const posts = [];
    const page = await h.openControl(browser, server, { onCommand: (body) => posts.push(body) });
    return { page, posts };
}

const answer = (page, field, note) => page.evaluate(([f, n]) => {
    const input = document.querySelector(f), sentence = document.querySelector(n);
    return {
        said: sentence.hidden ? "" : sentence.textContent,
        invalid: input.getAttribute("aria-invalid"),
        describedBy: (input.getAttribute("aria-describedby") || "").split(" ").includes(sentence.id),
        value: input.value,
    };
}, [field, note]);

test("a length that cannot be read is answered beside the field", { timeout: 60000 }, async () => {
    const { page, posts } = await openControl();
    for (const typed of ["7 min", "7,5", "-5", "abc", "100:00:01", "6001", ""]) {
        for (const how of ["Set", "Enter"]) {
            await page.fill("#custom", typed);
            if (how === "Set") await page.click("#setLength"); else await page.press("#custom", "Enter");
            assert.deepEqual(await answer(page, "#custom", "#customError"),
                { said: lengthHelp, invalid: "true", describedBy: true, value: typed }, `"${typed}" with ${how}`);
            assert.equal(await page.isVisible("#customError"), true);
        }
    }
    await h.sleep(200);
    assert.deepEqual(posts, [], "nothing was sent");

    // Correcting the text takes the sentence away; a readable length is set.
    await page.fill("#custom", "7:3");
    assert.deepEqual(await answer(page, "#custom", "#customError"), { said: "", invalid: null, describedBy: false, value: "7:3" });
    await page.fill("#custom", "7:30");
    await page.click("#setLength");
    await h.waitFor(async () => (await h.getState(server)).state.duration === 450, 3000, "the length to be set");
    assert.deepEqual(await answer(page, "#custom", "#customError"), { said: "", invalid: null, describedBy: false, value: "" });
    await page.close();
});

test("an empty Until time is answered beside the field", { timeout: 30000 }, async () => {
    await h.commands(server, [{ op: "mode", text: "until" }]);
    const { page, posts } = await openControl();
    await page.waitForSelector("#untilGroup:not([hidden])");
    await page.fill("#untilTime", "");
    await page.click("#setUntil");
    assert.deepEqual(await answer(page, "#untilTime", "#untilError"), { said: untilHelp, invalid: "true", describedBy: true, value: "" });
    await h.sleep(200);
    assert.deepEqual(posts, [], "nothing was sent");

    await page.fill("#untilTime", "11:30");
    assert.deepEqual(await answer(page, "#untilTime", "#untilError"), { said: "", invalid: null, describedBy: false, value: "11:30" });
    await page.click("#setUntil");
    await h.waitFor(() => posts.length === 1, 3000, "the time to be sent");
    assert.equal(posts[0].op, "until");
    await page.close();
});
