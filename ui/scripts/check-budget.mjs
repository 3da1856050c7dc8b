// Fails when the page's built script grows past its budget (before compression), and prints
// what each built file weighs. Run after a build of the page: node scripts/check-budget.mjs [folder]
// (ui/dist, which `npm run build` writes, by default; a CMake build writes its page into <build>/page).
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

const SCRIPT_BUDGET = 500 * 1000;
const dist = process.argv[2] ?? new URL("../dist", import.meta.url).pathname;
const assets = join(dist, "assets");

let script = 0;
for (const name of readdirSync(assets).sort()) {
  const size = statSync(join(assets, name)).size;
  if (name.endsWith(".js")) script += size;
  console.log(`${(size / 1000).toFixed(1).padStart(8)} kB  ${name}`);
}
console.log(`script: ${(script / 1000).toFixed(1)} kB of ${SCRIPT_BUDGET / 1000} kB`);
if (script > SCRIPT_BUDGET) {
  console.error("The page's script is over its budget.");
  process.exit(1);
}
