// A small WebDriver client for end-to-end tests in the real application window.
//
// Debian's WebKitWebDriver starts our own binary (VELLOMAR_APP, or build/src/app/vellomar) and
// drives its web view; the application lets it when VELLOMAR_AUTOMATION=1 is in its environment.
// WebKitWebDriver hands its own environment to the program it starts, so every launch runs a
// driver of its own with the application's environment: a throw-away HOME by default, so tests
// never touch the user's settings or local storage.
//
// No dependencies: Node's fetch speaks the W3C WebDriver protocol. Run the tests under a display
// and a session bus (xvfb-run -a dbus-run-session -- node --test ...).

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

export const appBinary = process.env.VELLOMAR_APP ?? resolve(here, "../../build/src/app/vellomar");
export const driverBinary = process.env.VELLOMAR_WEBDRIVER ?? "WebKitWebDriver";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

/** A folder to stand in for the user's home, with the XDG folders inside it. */
export function makeHome(prefix = "vellomar-e2e-") {
  const home = mkdtempSync(join(tmpdir(), prefix));
  for (const sub of [".local/share", ".config", ".cache", "runtime"]) mkdirSync(join(home, sub), { recursive: true });
  return home;
}

export function homeEnvironment(home) {
  return {
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
  };
}

/** The application's identifier, under which its one instance owns a name on the session bus. */
export const APPLICATION_ID = "com.brannock.vellomar";

/** Whether a name has an owner on the session bus (false without a bus). */
export function busNameHasOwner(name) {
  try {
    const answer = execFileSync(
      "dbus-send",
      [
        "--session",
        "--print-reply",
        "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus",
        "org.freedesktop.DBus.NameHasOwner",
        `string:${name}`,
      ],
      { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], timeout: 10000 },
    );
    return answer.includes("boolean true");
  } catch {
    return false;
  }
}

/** Whether an instance of the application runs on this session bus. */
export const instanceRunning = () => busNameHasOwner(APPLICATION_ID);

/** Process ids of the descendants of a process (the application and its web processes). */
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended meanwhile.
    }
  }
  const found = [];
  const walk = (p) => {
    for (const child of children.get(p) ?? []) {
      found.push(child);
      walk(child);
    }
  };
  walk(pid);
  return found;
}

export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return null;
  }
}

export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

export class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${body?.value?.error ?? ""} ${body?.value?.message ?? JSON.stringify(body)}`);
    this.status = status;
    this.body = body;
  }
}

/** One session: one application process with its window "main". */
export class Session {
  constructor(base, id, driver, home, ownsHome) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.home = home;
    this.ownsHome = ownsHome;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json().catch(() => ({}));
    if (!response.ok) throw new WebDriverError(response.status, json);
    return json.value;
  }

  /** The application's process id (the driver's child that runs our binary). */
  appPid() {
    return descendants(this.driver.pid).find((pid) => processName(pid)?.startsWith("vellomar")) ?? null;
  }

  execute(script, ...args) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  /** Runs an async function body; `done` is its last argument, as WebDriver passes it. */
  executeAsync(script, ...args) {
    return this.request("POST", "/execute/async", { script, args });
  }

  /**
   * Calls a command through the page's bridge exactly as the page does, and gives
   * { ok: true, value } or { ok: false, error } (the rejection's text).
   */
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       window.webkit.messageHandlers.vellomar.postMessage({ cmd, args })
         .then((answer) => done({ ok: true, value: typeof answer === "string" ? JSON.parse(answer) : answer }))
         .catch((error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
      cmd,
      args,
    );
  }

  title() {
    return this.request("GET", "/title");
  }
  url() {
    return this.request("GET", "/url");
  }
  navigate(url) {
    return this.request("POST", "/url", { url });
  }
  refresh() {
    return this.request("POST", "/refresh", {});
  }
  windowRect() {
    return this.request("GET", "/window/rect");
  }
  setWindowRect(rect) {
    return this.request("POST", "/window/rect", rect);
  }
  async findElement(css) {
    const element = await this.request("POST", "/element", { using: "css selector", value: css });
    return Object.values(element)[0];
  }
  async findElements(css) {
    const elements = await this.request("POST", "/elements", { using: "css selector", value: css });
    return elements.map((element) => Object.values(element)[0]);
  }
  click(element) {
    return this.request("POST", `/element/${element}/click`, {});
  }
  /** Types into an element as a user would (WebDriver key events). */
  sendKeys(element, text) {
    return this.request("POST", `/element/${element}/value`, { text });
  }
  clear(element) {
    return this.request("POST", `/element/${element}/clear`, {});
  }
  /** The text of the open alert box; fails with status 404 when none is open. */
  alertText() {
    return this.request("GET", "/alert/text");
  }
  acceptAlert() {
    return this.request("POST", "/alert/accept", {});
  }
  dismissAlert() {
    return this.request("POST", "/alert/dismiss", {});
  }
  /** A PNG of the window's page, as a Buffer. */
  async screenshot() {
    return Buffer.from(await this.request("GET", "/screenshot"), "base64");
  }
  setTimeouts(timeouts) {
    return this.request("POST", "/timeouts", timeouts);
  }

  /**
   * Waits until the page's document is complete and the page has rendered into #root. The time-out
   * is a hang guard: a first start with every core busy can take many seconds.
   */
  async waitForPage(timeoutMs = 60000) {
    return waitFor(
      () =>
        this.execute(
          `const root = document.getElementById("root");
           return document.readyState === "complete" && !!root && root.childElementCount > 0;`,
        ),
      timeoutMs,
      "the page to render",
    );
  }

  /** Closes the window (the application then ends by itself) and the driver. */
  async close({ keepHome = false } = {}) {
    const processes = descendants(this.driver.pid);
    try {
      await this.request("DELETE", "", undefined);
    } catch {
      // The application may have gone already.
    }
    await stopDriver(this.driver);
    // The web processes may outlive the driver for a moment, still writing into the home.
    await waitFor(() => processes.every((pid) => !isRunning(pid)), 10000, "the application's processes to end").catch(() => {});
    if (this.ownsHome && !keepHome) rmSync(this.home, { recursive: true, force: true, maxRetries: 5 });
  }
}

export async function waitFor(check, timeoutMs = 10000, what = "a condition") {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(100);
  }
}

async function stopDriver(driver) {
  if (driver.exitCode !== null || driver.signalCode !== null) return;
  const ended = new Promise((done) => driver.once("exit", done));
  driver.kill("SIGTERM");
  const timer = setTimeout(() => driver.kill("SIGKILL"), 5000);
  await ended;
  clearTimeout(timer);
}

/**
 * Starts the application under a WebDriver session.
 * options.home: the HOME to use (default: a new throw-away one, removed at close);
 * options.env: more environment for the application.
 */
export async function launch(options = {}) {
  // The application runs once per session: a start while an earlier instance is still ending
  // would only raise that one's window and end.
  await waitFor(() => !instanceRunning(), 30000, "the previous instance of the application to end");
  const ownsHome = !options.home;
  const home = options.home ?? makeHome();
  const port = await freePort();
  const env = {
    ...process.env,
    ...homeEnvironment(home),
    VELLOMAR_AUTOMATION: "1",
    // Tests see the page in English whatever the machine's locale.
    LANG: "C.UTF-8",
    LC_ALL: "C.UTF-8",
    ...(options.env ?? {}),
  };
  const driver = spawn(driverBinary, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let driverErrors = "";
  driver.stderr.on("data", (chunk) => {
    driverErrors += chunk;
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${driverErrors}`);
      const response = await fetch(`${base}/status`);
      return response.ok;
    },
    30000,
    "WebKitWebDriver to listen",
  );
  const response = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: appBinary, args: [] } },
      },
    }),
    // The session starts the application and waits for its web view: slow on a busy machine.
    signal: AbortSignal.timeout(60000),
  });
  const json = await response.json();
  if (!response.ok) {
    await stopDriver(driver);
    throw new WebDriverError(response.status, json);
  }
  return new Session(base, json.value.sessionId, driver, home, ownsHome);
}
