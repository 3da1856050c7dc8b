import type { ShopFormat } from "@/lib/cloud";
import { HttpError } from "@/lib/http";

/**
 * The most rows the editor shows. A shop's list is a handful of formats; a longer one is refused
 * rather than rendered, which would hold the page for minutes.
 */
export const formatsLimit = 1000;

/** Names unique and non-empty once trimmed and case-folded; prices numbers of at least 0. */
export function formatsAreValid(formats: readonly ShopFormat[]): boolean {
  const names = formats.map((format) => format.name.trim().toLowerCase());
  return (
    names.every((name) => name !== "") &&
    new Set(names).size === names.length &&
    formats.every((format) => typeof format.price === "number" && format.price >= 0)
  );
}

/** A row made in the editor; the shop gives it an id when it is saved. */
export function newFormat(position: number): ShopFormat {
  return { id: null, name: "", price: 0, isDigital: false, sortOrder: position };
}

/** The list as sent: every key kept, names trimmed, prices numeric, positions from the order. */
export function formatsToSave(formats: readonly ShopFormat[]): ShopFormat[] {
  return formats.map((format, position) => ({
    ...format,
    name: format.name.trim(),
    price: Number(format.price) || 0,
    sortOrder: position,
  }));
}

/** An answer the editor can show: a list of objects with a text name and a numeric price. */
export function isFormatList(answer: unknown): answer is ShopFormat[] {
  return (
    Array.isArray(answer) &&
    answer.every(
      (item: unknown) =>
        typeof item === "object" &&
        item !== null &&
        typeof (item as ShopFormat).name === "string" &&
        typeof (item as ShopFormat).price === "number",
    )
  );
}

/**
 * What a failed load or save adds to its message: the shop's own text when it answered with one,
 * else the failure's message. The status is left out: the shop's text says more.
 */
export function failureDetail(failure: unknown): string {
  if (failure instanceof HttpError && failure.hasAnswer && typeof failure.body === "string") {
    return failure.body.trim();
  }
  return failure instanceof Error ? failure.message.trim() : "";
}

/**
 * A price field's value: a number, 0 for an emptied field. A text the field cannot read as a
 * number ("12,5" where the web view wants "12.5") reaches the page as an empty value too; it is
 * no number, so that the list cannot be saved with a free format.
 */
export function priceOf(field: { value: string; validity: { badInput: boolean } }): number {
  if (field.validity.badInput) return Number.NaN;
  return field.value === "" ? 0 : Number(field.value);
}
