import { useEffect } from "react";

/** Inputs, text areas and editable content: where select-all and dragging text belong. */
export function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const field = target.closest("input, textarea, [contenteditable]");
  if (!field) return false;
  return !(field instanceof HTMLElement && field.getAttribute("contenteditable") === "false");
}

function isSelectAll(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "a";
}

/**
 * The window is an application, not a web page: outside text fields Ctrl+A selects nothing and
 * nothing can be dragged out (pictures, covers, links), while fields keep both.
 */
export function usePageHabits() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isSelectAll(event) && !inTextField(event.target)) event.preventDefault();
    };
    const onDrag = (event: DragEvent) => {
      if (!inTextField(event.target)) event.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("dragstart", onDrag);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("dragstart", onDrag);
    };
  }, []);
}
