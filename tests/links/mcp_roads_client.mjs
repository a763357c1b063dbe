// Detect roads the assistant's way, through the official MCP SDK client and zelta_mcp: open a street's cloud, add
// the layer ROADS_INPUT in the Layers panel and make it current, draw the centre line on it with zelta_command,
// run the tool "roads", wait, and read the ROADS lines back with LIST. Prints one line per check; exits 0 when
// every check passed. Arguments: the bridge's path, the cloud file, the street's x and y origin and its ground
// height, the road's half width.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [bridge, cloudPath, ox, oy, oz, half] = process.argv.slice(2);
const [X, Y, Z, HALF] = [Number(ox), Number(oy), Number(oz), Number(half)];
let failures = 0;
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}${ok || !detail ? "" : " -- " + detail}`);
  if (!ok) failures++;
}
const textOf = (r) => r.content.find((c) => c.type === "text")?.text ?? "";
const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 60000 });
// zelta_wait answers within 50 s; a slow machine may need it again.
async function waitIdle() {
  let waited = {};
  for (let i = 0; i < 8; i++) {
    const w = await call("zelta_wait", { timeout_s: 40 });
    waited = JSON.parse(textOf(w));
    if (w.isError || !waited.busy) break;
  }
  return waited;
}
const layerNames = async () => (JSON.parse(textOf(await call("zelta_layers"))).layers ?? []).map((l) => l.name);
// The segments LIST prints for the lines of one layer: each LINE row names its layer, the row after it its ends.
let lastListed = [];
async function listed(layer) {
  await call("zelta_select", { what: "none" });  // else LIST takes what is selected and ALL is not its answer
  const printed = JSON.parse(textOf(await call("zelta_command", { lines: ["LIST", "ALL", ""] }))).printed ?? [];
  lastListed = printed;
  const segments = [];
  let onLayer = false;
  for (const row of printed) {
    const head = /^\s*(\w+)\s+Layer: "([^"]*)"/.exec(row);
    if (head) onLayer = head[1] === "Line" && head[2] === layer;
    const ends = /from (-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\s+to (-?[\d.]+), (-?[\d.]+), (-?[\d.]+)/.exec(row);
    if (ends && onLayer) segments.push(ends.slice(1, 7).map(Number));
  }
  return segments;
}

const env = {};
if (process.env.ZELTA_MCP_PIPE) env.ZELTA_MCP_PIPE = process.env.ZELTA_MCP_PIPE;
const transport = new StdioClientTransport({ command: bridge, args: [], env, stderr: "inherit" });
const client = new Client({ name: "zelta-tests", version: "1.0" });
await client.connect(transport);

const open = await call("zelta_open", { path: cloudPath });
check(!open.isError, "opening the street's cloud", textOf(open));
check((await waitIdle()).busy === false, "the cloud is in");

const early = await call("zelta_run_tool", { tool: "roads" });
check(early.isError && textOf(early).includes("ROADS_INPUT"), "Detect roads asks for centre lines first", textOf(early));

// A new layer from the Layers panel, named as it is added.
await call("zelta_ui", { action: "show", window: "Layers" });
const add = await call("zelta_ui", { action: "press", label: "Add layer##laddtop" });
check(!add.isError, "a layer is added", textOf(add));
let named = { isError: true };
for (let i = 0; i < 20 && named.isError; i++) named = await call("zelta_ui", { action: "set", label: "##lrename", value: "ROADS_INPUT" });
check(!named.isError, "and named ROADS_INPUT", textOf(named));
let names = [];
for (let i = 0; i < 20 && !names.includes("ROADS_INPUT"); i++) names = await layerNames();
check(names.includes("ROADS_INPUT"), "the layer is there", names.join(", "));
const current = await call("zelta_layers", { current: "ROADS_INPUT" });
check(!current.isError, "ROADS_INPUT is the current layer", textOf(current));

// The centre line as a user sketches it: two pieces, a little off the middle and not quite straight.
const drawn = await call("zelta_command", {
  lines: ["LINE", `#${X},${Y + 0.3},${Z}`, `#${X + 50},${Y - 0.2},${Z}`, `#${X + 100},${Y + 0.2},${Z}`, ""],
});
check(!drawn.isError, "the centre line is drawn with LINE", textOf(drawn));
const centre = await listed("ROADS_INPUT");
check(centre.length === 2, "two segments on ROADS_INPUT", JSON.stringify(lastListed).slice(0, 600));

const roads = await call("zelta_run_tool", { tool: "roads" });
check(!roads.isError, "Detect roads starts", textOf(roads));
const done = await waitIdle();
check(done.busy === false && /^Detect roads: \d+ segments on ROADS .* -- 1 roads, 0 junctions, 2 open ends, /.test(done.status ?? ""),
      "its summary", JSON.stringify(done).slice(0, 400));

// The edges as the command line lists them: along both kerbs at the road's height, running the road's length
// but for the metre cut back at each free end.
const edges = await listed("ROADS");
check(edges.length >= 2, "edge lines on ROADS", JSON.stringify(lastListed).slice(0, 600));
let left = 0, right = 0, off = [], lo = 1e9, hi = -1e9;
for (const [x0, y0, z0, x1, y1, z1] of edges)
  for (const [x, y, z] of [[x0, y0, z0], [x1, y1, z1]]) {
    const u = x - X, v = y - Y;
    // Sketched off the middle, the outline steps along the cells' edges up to a cell inside the kerb, and a
    // little more where it bends in at the free ends.
    const within = u > 5 && u < 95 ? 0.3 : 0.4;
    if (Math.abs(Math.abs(v) - HALF) > within || Math.abs(z - Z) > 0.05) off.push([u.toFixed(2), v.toFixed(2), z.toFixed(2)]);
    if (v > 0) left++;
    else right++;
    lo = Math.min(lo, u), hi = Math.max(hi, u);
  }
check(off.length === 0, "every end beside a kerb, at the road's height", JSON.stringify(off).slice(0, 300));
check(left > 0 && right > 0, "lines along both kerbs", `${left} ends on the left, ${right} on the right`);
check(lo < 2 && hi > 98, "the edges run the road's length", `from ${lo.toFixed(2)} to ${hi.toFixed(2)}`);

const undone = await call("zelta_undo");
check(!undone.isError && (await listed("ROADS")).length === 0, "one undo step takes the edges away", textOf(undone));

await client.close();
console.log(`${failures === 0 ? "all checks passed" : failures + " check(s) failed"}`);
process.exit(failures === 0 ? 0 : 1);
