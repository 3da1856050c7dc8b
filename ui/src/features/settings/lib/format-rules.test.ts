import { describe, expect, it } from "vitest";
import type { ShopFormat } from "@/lib/cloud";
import { HttpError } from "@/lib/http";
import { failureDetail, formatsAreValid, formatsToSave } from "./format-rules";

const format = (name: string, price: number, more: Partial<ShopFormat> = {}): ShopFormat => ({
  id: null,
  name,
  price,
  isDigital: false,
  sortOrder: 0,
  ...more,
});

describe("formatsAreValid", () => {
  it.each<[string, ShopFormat[], boolean]>([
    ["an empty list", [], true],
    ["distinct names, prices from 0", [format("Digital photo", 0), format("Print A4", 12.5)], true],
    ["a name of blanks only", [format("Print", 1), format("   ", 1)], false],
    ["an emptied name", [format("", 1)], false],
    ["names equal but for letter case", [format("Print A4", 1), format("print a4", 2)], false],
    ["names equal but for surrounding blanks", [format("Print", 1), format("  Print ", 2)], false],
    ["a negative price", [format("Print", -0.01)], false],
    ["a price that is not a number", [format("Print", Number.NaN)], false],
    ["accented names differing only in case", [format("Éclat", 1), format("éclat", 1)], false],
  ])("%s: %s", (_what, formats, valid) => {
    expect(formatsAreValid(formats)).toBe(valid);
  });
});

describe("formatsToSave", () => {
  it("keeps every key, trims names, makes prices numeric and numbers the rows in display order", () => {
    const shown = [
      format("  Print A4 ", 12.5, { id: 7, sortOrder: 3, paper: "matte" }),
      format("Digital photo", Number.NaN, { id: "d", isDigital: true, sortOrder: 0, sku: { code: 1 } }),
      format("Canvas", -0, { sortOrder: 9 }),
    ];
    expect(formatsToSave(shown)).toEqual([
      { id: 7, name: "Print A4", price: 12.5, isDigital: false, sortOrder: 0, paper: "matte" },
      { id: "d", name: "Digital photo", price: 0, isDigital: true, sortOrder: 1, sku: { code: 1 } },
      { id: null, name: "Canvas", price: 0, isDigital: false, sortOrder: 2 },
    ]);
    expect(Object.is(formatsToSave(shown)[2]?.price, 0)).toBe(true);
    // The rows being edited are not changed by building the body.
    expect(shown[0]).toMatchObject({ name: "  Print A4 ", sortOrder: 3 });
  });
});

describe("failureDetail", () => {
  it.each<[string, unknown, string]>([
    [
      "an answer with a text body gives that text, not the status",
      new HttpError("status 500", 500, " Quota exceeded\n"),
      "Quota exceeded",
    ],
    ["an answer with an empty body gives nothing", new HttpError("status 502", 502, ""), ""],
    [
      "an answer with a JSON body gives the client's message",
      new HttpError("Request failed", 400, { error: "x" }),
      "Request failed",
    ],
    ["no answer gives the client's message", new HttpError("Load failed"), "Load failed"],
    ["any other error gives its message", new TypeError("boom"), "boom"],
    ["a failure without a message gives nothing", "offline", ""],
  ])("%s", (_what, failure, detail) => {
    expect(failureDetail(failure)).toBe(detail);
  });
});
