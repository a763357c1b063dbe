// An assistant's side of the link, as the official MCP TypeScript SDK client does it: starts zelta_mcp over
// stdio with a bare environment and drives the running program through it. Prints one line per check;
// exits 0 when every check passed.
// Arguments: the bridge's path, a PNG path to save a screenshot to, a cloud file to open, a DXF path to export to.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { readFileSync } from "node:fs";

const [bridge, pngPath, cloudPath, dxfPath] = process.argv.slice(2);
let failures = 0;
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}${ok || !detail ? "" : " -- " + detail}`);
  if (!ok) failures++;
}
const textOf = (r) => r.content.find((c) => c.type === "text")?.text ?? "";
const stateOf = async (client) => JSON.parse(textOf(await client.callTool({ name: "zelta_state", arguments: {} })));

// Only the variables the SDK passes by default (HOME, LOGNAME, PATH, SHELL, TERM, USER) and the link's name.
const env = {};
if (process.env.ZELTA_MCP_PIPE) env.ZELTA_MCP_PIPE = process.env.ZELTA_MCP_PIPE;
const transport = new StdioClientTransport({ command: bridge, args: [], env, stderr: "inherit" });
const client = new Client({ name: "zelta-tests", version: "1.0" });
await client.connect(transport);
check(client.getServerVersion()?.name === "zelta", "initialize names the server");
check(["2025-06-18", "2025-03-26", "2024-11-05"].includes(transport._protocolVersion ?? "2025-06-18"),
      "a protocol version both sides speak");
await client.ping();
check(true, "ping");

const { tools } = await client.listTools();
check(tools.length === 13 && tools[0].name === "zelta_state" && tools[12].name === "zelta_undo",
      "the catalogue lists thirteen tools in order", tools.map((t) => t.name).join(","));

const before = await stateOf(client);
check(before.app?.name === "ZELTA", "the state report", JSON.stringify(before).slice(0, 200));
check(before.memory_mb?.working_set > 0 && before.memory_mb?.private > 0, "the process memory in the state report",
      JSON.stringify(before.memory_mb));
check(typeof before.render?.points_drawn === "number" && before.render?.points_by_screen_spacing_px?.ge4 !== undefined,
      "the view's last frame in the state report", JSON.stringify(before.render));
const typed = await client.callTool(
  { name: "zelta_command", arguments: { lines: ["LINE", "#0,0,0", "#5,0,0", "#5,3,0", ""] } }, undefined,
  { timeout: 60000 });
check(!typed.isError, "LINE typed through the command line", textOf(typed));
const after = await stateOf(client);
check(after.drawing.entities === before.drawing.entities + 2, "the two new lines are in the state report",
      `${before.drawing.entities} -> ${after.drawing.entities}`);

const shot = await client.callTool({ name: "zelta_screenshot", arguments: { save_to: pngPath, max_width: 640 } });
const image = shot.content.find((c) => c.type === "image");
check(!shot.isError && image?.mimeType === "image/jpeg", "a screenshot comes back as an image", textOf(shot));
const jpeg = image ? Buffer.from(image.data, "base64") : Buffer.alloc(0);
check(jpeg[0] === 0xff && jpeg[1] === 0xd8, "its bytes are a JPEG");
let png = Buffer.alloc(0);
try { png = readFileSync(pngPath); } catch {}
check(png.length > 8 && png.readUInt32BE(0) === 0x89504e47 && png.readUInt32BE(16) > 200,
      "the full-size PNG was saved", textOf(shot));

const open = await client.callTool({ name: "zelta_open", arguments: { path: cloudPath } });
check(!open.isError && JSON.parse(textOf(open)).result.startsWith("Adding "), "opening a cloud starts its load",
      textOf(open));
// zelta_wait answers within 50 s; a slow machine may need it again.
let waited = {};
for (let i = 0; i < 4; i++) {
  const w = await client.callTool({ name: "zelta_wait", arguments: { timeout_s: 40 } }, undefined, { timeout: 60000 });
  waited = JSON.parse(textOf(w));
  if (w.isError || !waited.busy) break;
}
check(waited.busy === false, "waiting until the cloud is in", JSON.stringify(waited).slice(0, 300));
const opened = await stateOf(client);
check(opened.clouds?.length === 1 && opened.clouds[0].points_loaded > 0, "the state report shows the loaded cloud",
      JSON.stringify(opened.clouds));

const selected = await client.callTool({ name: "zelta_select", arguments: { what: "all" } });
const selection = JSON.parse(textOf(selected)).selection ?? {};
check(!selected.isError && selection.lines >= 2, "selecting everything takes the two lines", textOf(selected));
// Framing the selection and orbiting a point put the camera's target where they are, in world coordinates (to
// the view's single precision: the lines lie far from the cloud's origin).
const near = (t, p) => Array.isArray(t) && t.length === 3 && t.every((v, i) => Math.abs(v - p[i]) < 0.05);
const framed = JSON.parse(textOf(await client.callTool({ name: "zelta_view", arguments: { zoom_to: "selection" } }))).camera;
check(near(framed?.target, [2.5, 1.5, 0]), "the selection framed about its middle", JSON.stringify(framed));
const about = JSON.parse(textOf(await client.callTool({ name: "zelta_view", arguments: { zoom_to: "point", at: [1, 2, 3] } }))).camera;
check(near(about?.target, [1, 2, 3]) && about.distance === framed.distance,
      "orbiting a point keeps the distance", JSON.stringify(about));
const none = await client.callTool({ name: "zelta_select", arguments: { what: "none" } });
check(JSON.parse(textOf(none)).selection?.lines === 0, "and nothing again", textOf(none));
const badSelect = await client.callTool({ name: "zelta_select", arguments: { what: "trees" } });
check(badSelect.isError === true, "an unknown what is refused", textOf(badSelect));

const viewed = await client.callTool({ name: "zelta_view", arguments: { zoom_to: "all", look: "top", zoom: 2 } });
const camera = JSON.parse(textOf(viewed)).camera ?? {};
check(!viewed.isError && camera.elevation_deg === 90 && camera.distance > 0 && camera.view_width_px > 0,
      "the view looks straight down at the framed cloud", textOf(viewed));
const turned = await client.callTool({ name: "zelta_view", arguments: { look: "front", projection: "orthographic" } });
const front = JSON.parse(textOf(turned)).camera ?? {};
check(front.azimuth_deg === 180 && front.elevation_deg === 0 && front.projection === "orthographic" &&
      Math.abs(front.distance - camera.distance) < 1e-3, "then from the south side, orthographic", textOf(turned));

const looks = await client.callTool({ name: "zelta_screenshot", arguments: { looks: ["top", "iso"], max_width: 320 } });
const pictures = looks.content.filter((c) => c.type === "image");
check(!looks.isError && pictures.length === 2 && textOf(looks).endsWith("The camera is back where it was."),
      "pictures of the 3D view from two sides", textOf(looks));
const back = JSON.parse(textOf(await client.callTool({ name: "zelta_view", arguments: {} }))).camera ?? {};
check(back.azimuth_deg === front.azimuth_deg && back.elevation_deg === front.elevation_deg,
      "and the camera is where it was", JSON.stringify(back));

// The View 3D panel's own buttons turn the camera the way the tool names the sides.
await client.callTool({ name: "zelta_ui", arguments: { action: "show", window: "View 3D" } });
for (const [button, azimuth] of [["Right", 90], ["Front", 180]]) {
  const pressed = await client.callTool({ name: "zelta_ui", arguments: { action: "press", label: button, window: "View 3D" } });
  const seen = JSON.parse(textOf(await client.callTool({ name: "zelta_view", arguments: {} }))).camera ?? {};
  check(!pressed.isError && seen.azimuth_deg === azimuth && seen.elevation_deg === 0,
        `the panel's ${button} is the tool's ${button.toLowerCase()}`, textOf(pressed) + " " + JSON.stringify(seen));
}

const exported = await client.callTool({ name: "zelta_export", arguments: { kind: "dxf", path: dxfPath } });
check(!exported.isError && textOf(exported) === `Exported 2 lines -> ${dxfPath}`, "the drawing exported as DXF",
      textOf(exported));
const again = await client.callTool({ name: "zelta_export", arguments: { kind: "dxf", path: dxfPath } });
check(again.isError === true && textOf(again).includes("exists already"), "an existing file is not replaced",
      textOf(again));
const unknown = await client.callTool({ name: "zelta_fly", arguments: {} });
check(unknown.isError === true, "an unknown tool is a tool error", textOf(unknown));
const wrong = await client.callTool({ name: "zelta_command", arguments: { lines: 5 } });
check(wrong.isError === true, "arguments of the wrong type get the tool's own error", textOf(wrong));

await client.close();
check(true, "close");
console.log(`${failures === 0 ? "all checks passed" : failures + " check(s) failed"}`);
process.exit(failures === 0 ? 0 : 1);
