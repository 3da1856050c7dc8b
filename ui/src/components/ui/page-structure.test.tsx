import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Button } from "./button";
import { PageHeading } from "./page-heading";

// A planted override would reverse the rest of the line around a name.
const planted = "\u202eRTL gpj.";

describe("icon buttons", () => {
  it("take their accessible name and hover text from one label", () => {
    render(
      <Button label="Back">
        <svg aria-hidden="true" />
      </Button>,
    );
    expect(screen.getByRole("button", { name: "Back" })).toHaveAttribute("title", "Back");
  });

  it("leave both out of a button named by its text", () => {
    render(<Button>Save</Button>);
    const button = screen.getByRole("button", { name: "Save" });
    expect(button).not.toHaveAttribute("title");
    expect(button).not.toHaveAttribute("aria-label");
  });
});

describe("page heading", () => {
  it("gives the screen one top heading over its subtitle, each isolated for direction", () => {
    render(
      <PageHeading title={planted} subtitle={`${planted} description`}>
        <p>12 pictures</p>
      </PageHeading>,
    );
    const heading = screen.getByRole("heading", { level: 1 });
    expect(heading).toHaveTextContent(planted);
    expect(heading).toHaveAttribute("dir", "auto");
    expect(screen.getByText(`${planted} description`)).toHaveAttribute("dir", "auto");
    expect(screen.getByText("12 pictures")).toBeInTheDocument();
  });

  it("draws no empty line without a subtitle", () => {
    const { container } = render(<PageHeading title="Settings" />);
    expect(container.querySelectorAll("p")).toHaveLength(0);
  });
});
