import { createEvent, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { usePageHabits } from "./page-habits";

function Window() {
  usePageHabits();
  return (
    <main>
      <p>Some text</p>
      <img src="data:image/png;base64,AA" alt="Cover" />
      <a href="/galleries">Galleries</a>
      <input aria-label="Name" />
      <textarea aria-label="Description" />
      <div contentEditable suppressContentEditableWarning aria-label="Editable">
        <b>bold</b>
      </div>
      <div contentEditable={false} aria-label="Not editable" />
    </main>
  );
}

/** Whether the window's handlers cancelled the event on `target`. */
function cancelled(target: Element, event: "dragstart" | "keydown", init: object = {}) {
  const made = event === "dragstart" ? createEvent.dragStart(target, init) : createEvent.keyDown(target, init);
  fireEvent(target, made);
  return made.defaultPrevented;
}

const outside = () => [screen.getByText("Some text"), screen.getByAltText("Cover"), screen.getByText("Galleries")];
const fields = () => [screen.getByLabelText("Name"), screen.getByLabelText("Description"), screen.getByText("bold")];

describe("the window as an application", () => {
  it.each([
    ["Ctrl+A", { key: "a", ctrlKey: true }],
    ["Ctrl+Shift+A", { key: "A", ctrlKey: true, shiftKey: true }],
    ["Cmd+A", { key: "a", metaKey: true }],
  ])("%s selects nothing outside a text field and all inside one", (_, keys) => {
    render(<Window />);
    for (const target of [...outside(), document.body, screen.getByLabelText("Not editable")])
      expect(cancelled(target, "keydown", keys), target.outerHTML).toBe(true);
    for (const target of fields()) expect(cancelled(target, "keydown", keys), target.outerHTML).toBe(false);
  });

  it("leaves other keys alone", () => {
    render(<Window />);
    expect(cancelled(screen.getByText("Some text"), "keydown", { key: "a" })).toBe(false);
    expect(cancelled(screen.getByText("Some text"), "keydown", { key: "c", ctrlKey: true })).toBe(false);
  });

  it("lets nothing be dragged out but text from a field", () => {
    render(<Window />);
    for (const target of outside()) expect(cancelled(target, "dragstart"), target.outerHTML).toBe(true);
    for (const target of fields()) expect(cancelled(target, "dragstart"), target.outerHTML).toBe(false);
  });
});
