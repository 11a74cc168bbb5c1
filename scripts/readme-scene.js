// The timer the README's pictures show: a conference morning from examples/running-order.csv with
// the keynote on stage, in one of the four phases. Prints the saved file when run directly:
//   node scripts/readme-scene.js PHASE > Velmora.json
"use strict";

const lines = [
    ["6F1C2A52-6D0B-4C39-9E51-2B7D7A0E3C11", "Doors and welcome", 300, "Mara Lind", "Lights down at 09:00 sharp", "09:00"],
    ["0B8E4E2D-1B7A-4F7C-8D42-5A9C3E2F6B22", "Keynote: Building for the long run", 1500, "Dr. Ana Okafor",
        "Mic 2. Slides on the left screen; clicker on the lectern.", "09:05"],
    ["9A3D5C7E-2F1B-4E8A-B6C4-7D2E1F0A9B33", "Questions", 600, "", "Runners with two hand mics", "09:30"],
    ["C4B2A1F0-3E5D-4C6B-9A8F-1E2D3C4B5A44", "Panel: \"What we got wrong\"", 1800, "Three guests", "", "09:40"],
    ["5D6E7F80-91A2-4B3C-8D4E-5F6071829304", "Coffee break", 1200, "", "Back at 10:30", "10:10"],
].map(([id, title, seconds, speaker, notes, startAt]) => ({ id, title, seconds, speaker, notes, startAt }));

// Seconds used of the keynote's 25 minutes, and the message shown, for each phase.
const phases = {
    normal: { used: 7 * 60 + 12, message: "", msgColor: "" },
    warn: { used: 1500 - 95, message: "Five minutes for questions after this", msgColor: "yellow" },
    danger: { used: 1500 - 22, message: "Please wrap up", msgColor: "red" },
    over: { used: 1500 + 47, message: "Time is up", msgColor: "red" },
};

function scene(phase, now) {
    const p = phases[phase];
    if (!p) throw new Error("no such phase: " + phase);
    lines[0].actual = 312;
    return {
        state: {
            mode: "down", duration: 1500, running: true, startedAt: now - p.used, banked: 0,
            warnAt: 120, dangerAt: 30, title: lines[1].title, speaker: lines[1].speaker,
            message: p.message, msgColor: p.msgColor, segments: lines, index: 1, showClock: true,
            log: [{ id: "D1E2F3A4-B5C6-4D7E-8F90-A1B2C3D4E5F6", title: lines[0].title, speaker: lines[0].speaker,
                planned: 300, actual: 312, endedAt: now - p.used }],
        },
        look: {},
    };
}

module.exports = { scene, phases };

if (require.main === module) process.stdout.write(JSON.stringify(scene(process.argv[2], Date.now() / 1000)));
