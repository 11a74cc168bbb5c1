// The page's own copy of the timer's rules against tests/data/time_rules.json, the table the
// engine's tests read too, so the page and the program cannot drift apart. Runs in node alone.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const rules = require("../../resources/web/rules.js");

const table = JSON.parse(fs.readFileSync(path.join(__dirname, "..", "data", "time_rules.json"), "utf8"));
const near = (got, expected, what) => assert.ok(Math.abs(got - expected) < 1e-6, `${what}: ${got}, expected ${expected}`);

test("texts, phases and numbers match the table", () => {
    assert.ok(table.cases.length > 0);
    for (const row of table.cases) {
        const s = rules.readState(row.state);
        const at = row.at;
        const where = row.name;
        assert.equal(rules.timeText(s, at), row.text, where);
        assert.equal(rules.phase(s, at), row.phase, where);
        near(rules.remaining(s, at), row.remaining, where + ", remaining");
        near(rules.progress(s, at), row.progress, where + ", progress");
        near(rules.overUnder(s, at), row.overUnder, where + ", over/under");
        assert.equal(rules.scheduleText(s, at), row.schedule, where);
    }
});

test("typed lengths are read as the table says", () => {
    assert.ok(table.typedLengths.length > 0);
    for (const [text, seconds] of table.typedLengths) assert.equal(rules.rundownSeconds(text), seconds, JSON.stringify(text));
});

test("a message keeps the characters the table says", () => {
    assert.ok(table.characters.length > 0);
    for (const row of table.characters) {
        const text = row.unit.repeat(row.repeat);
        const kept = rules.firstCharacters(text, rules.longestMessage);
        assert.equal(kept, row.unit.repeat(row.kept), row.name);
        assert.equal(rules.characters(kept).length, row.kept * rules.characters(row.unit).length, row.name);
    }
});
