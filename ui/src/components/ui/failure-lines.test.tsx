import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Alert } from "./alert";
import { StatusLine } from "./status-line";

// A planted override would show the rest of the page's line reversed.
const planted = "\u202eRTL gpj.";

describe("failure lines", () => {
  it.each([
    ["a status line", () => render(<StatusLine ok={false}>{planted}</StatusLine>), "status"],
    ["an alert", () => render(<Alert>{planted}</Alert>), "alert"],
  ] as const)("%s isolates its text for direction and gives the whole of it on hover", (_what, draw, role) => {
    draw();
    const text = screen.getByText(planted);
    expect(text.matches("bdi, [dir='auto']")).toBe(true);
    expect(screen.getByRole(role).contains(text)).toBe(true);
    expect(text).toHaveAttribute("title", planted);
  });

  it("keeps a peer's detail apart from the line's own words, the whole line on hover", () => {
    const body = `${planted}${"E".repeat(300_000)}`;
    render(
      <StatusLine ok={false} detail={body}>
        The formats could not be saved.
      </StatusLine>,
    );
    const line = screen.getByRole("status");
    expect(line).toHaveTextContent(`The formats could not be saved. ${body}`, { normalizeWhitespace: false });
    expect(line.querySelector("bdi")?.textContent).toBe(body);
    expect(line).toHaveAttribute("dir", "auto");
    expect(line).toHaveAttribute("title", `The formats could not be saved. ${body}`);
  });

  it("leaves the tooltip out of a line that is not plain text", () => {
    render(
      <StatusLine ok>
        <strong>Saved</strong>
      </StatusLine>,
    );
    expect(screen.getByRole("status")).not.toHaveAttribute("title");
  });
});
