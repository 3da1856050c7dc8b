import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// findBy* and waitFor give up after a second by default, which a busy machine can take before the
// awaited render; this is a hang guard, below the test's own, so that the failure names what was
// awaited.
configure({ asyncUtilTimeout: 30_000 });

afterEach(() => {
  cleanup();
});
