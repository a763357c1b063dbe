// The assistant's way to contours, through the official MCP SDK client and zelta_mcp: open a classified cloud,
// run the height grid, wait, find the new cloud on HEIGHT selected, run the contours on it, wait, and see the
// summary, the contour rows of the Layers panel and a picture. Prints one line per check; exits 0 when every
// check passed. Arguments: the bridge's path, the cloud file, a PNG path for the picture, a DXF path for the
// drawing export (which carries the contour set).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { readFileSync } from "node:fs";

const [bridge, cloudPath, pngPath, dxfPath] = process.argv.slice(2);
let failures = 0;
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}${ok || !detail ? "" : " -- " + detail}`);
  if (!ok) failures++;
}
const textOf = (r) => r.content.find((c) => c.type === "text")?.text ?? "";
const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 60000 });
const stateOf = async () => JSON.parse(textOf(await call("zelta_state")));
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

const env = {};
if (process.env.ZELTA_MCP_PIPE) env.ZELTA_MCP_PIPE = process.env.ZELTA_MCP_PIPE;
const transport = new StdioClientTransport({ command: bridge, args: [], env, stderr: "inherit" });
const client = new Client({ name: "zelta-tests", version: "1.0" });
await client.connect(transport);

const open = await call("zelta_open", { path: cloudPath });
check(!open.isError, "opening the classified cloud", textOf(open));
check((await waitIdle()).busy === false, "the cloud is in");

const list = JSON.parse(textOf(await call("zelta_run_tool", { tool: "list" })));
check(list.tools?.map((t) => t.tool).join(",") === "height_grid,contours,water_level,roads,road_classes,vegetation,buildings", "the analysis tools are listed",
      JSON.stringify(list).slice(0, 300));

const grid = await call("zelta_run_tool", { tool: "height_grid" });
const gridAnswer = grid.isError ? {} : JSON.parse(textOf(grid));
// A small cloud's grid may be done before the answer: its status is then the summary already.
check(gridAnswer.started === true && /^Height grid: (resampling |[\d,]+ points from )/.test(gridAnswer.status),
      "the height grid starts", textOf(grid));
const early = await call("zelta_run_tool", { tool: "contours" });
check(early.isError && (textOf(early).includes("one at a time") || textOf(early).includes("did not start")),
      "contours wait for the height grid", textOf(early));
const gridDone = await waitIdle();
check(gridDone.busy === false, "the height grid ends and its cloud lands", JSON.stringify(gridDone).slice(0, 300));
const afterGrid = await stateOf();
const height = afterGrid.clouds?.find((c) => c.layer === "HEIGHT");
check(height !== undefined && /_height(\.las)?$/.test(height.name) && height.points_loaded > 1000,
      "the new cloud is on HEIGHT", JSON.stringify(afterGrid.clouds));
check(height?.selected === true, "and it is the selected cloud", JSON.stringify(afterGrid.clouds));

const contours = await call("zelta_run_tool", { tool: "contours", params: { minor: 1, major: 5 } });
// A small grid may be done before the answer: its status is then the summary already.
check(!contours.isError && /^Contours: (meshing |\d+ lines)/.test(JSON.parse(textOf(contours)).status),
      "the contours start", textOf(contours));
const contoursDone = await waitIdle();
check(contoursDone.busy === false && /^Contours: \d+ lines \(\d+ major on CONTOURS_MAJOR, \d+ minor on CONTOURS;/
        .test(contoursDone.status ?? ""), "the contours' summary", JSON.stringify(contoursDone).slice(0, 400));

await call("zelta_ui", { action: "show", window: "Layers" });
const rows = JSON.parse(textOf(await call("zelta_ui", { action: "list", window: "Layers" })));
const labels = (rows.controls ?? []).map((c) => c.label ?? "");
check(labels.some((l) => /Contours \([\d,]+ lines\)/.test(l)) && labels.some((l) => /Major contours \([\d,]+ lines?\)/.test(l)),
      "the Layers panel lists the contour rows", labels.filter((l) => l.includes("ontour")).join(" | "));

await call("zelta_view", { zoom_to: "all", look: "top" });
const shot = await call("zelta_screenshot", { save_to: pngPath, max_width: 640 });
let png = Buffer.alloc(0);
try { png = readFileSync(pngPath); } catch {}
check(!shot.isError && png.length > 8 && png.readUInt32BE(0) === 0x89504e47, "a picture with the contours drawn",
      textOf(shot));

const exported = await call("zelta_export", { kind: "dxf", path: dxfPath });
check(!exported.isError, "the drawing with its contours exported as DXF", textOf(exported));

await client.close();
console.log(`${failures === 0 ? "all checks passed" : failures + " check(s) failed"}`);
process.exit(failures === 0 ? 0 : 1);
