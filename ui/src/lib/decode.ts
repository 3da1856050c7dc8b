// Peer answers are outside input: each client checks them here, at its edge, before the page holds
// them as its own records. A value that does not fit is refused with a text naming the field, so
// that no screen meets a shape it was not written for (an object where it shows a name, a null
// where it reads a key).

/** What a field must hold. */
export interface Rule {
  test: (value: unknown) => boolean;
  /** Says what was expected, after "is not": "a text", "a number"... */
  expected: string;
}

const isText = (value: unknown): value is string => typeof value === "string";

export const text: Rule = { test: isText, expected: "a text" };
export const nonEmptyText: Rule = { test: (value) => isText(value) && value !== "", expected: "a non-empty text" };
export const number: Rule = {
  test: (value) => typeof value === "number" && Number.isFinite(value),
  expected: "a number",
};
export const boolean: Rule = { test: (value) => typeof value === "boolean", expected: "true or false" };
/** An identifier as peers send them: a non-empty text or a finite number. */
export const id: Rule = {
  test: (value) => nonEmptyText.test(value) || number.test(value),
  expected: "a text or a number",
};

/** The rule, or the key absent or null. */
export function optional(rule: Rule): Rule {
  return { test: (value) => value === undefined || value === null || rule.test(value), expected: rule.expected };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A peer's value in a refusal text: its JSON, cut short. */
export function valueText(value: unknown): string {
  let shown: string | undefined;
  try {
    shown = JSON.stringify(value);
  } catch {
    shown = undefined;
  }
  shown ??= String(value);
  return shown.length > 80 ? `${shown.slice(0, 80)}…` : shown;
}

/**
 * The value as an object whose fields follow their rules; else an Error naming `what` and the first
 * field that does not ("the gallery "K1" has a name that is not a text: {...}"). Keys not named are kept.
 */
export function checkFields(value: unknown, what: string, rules: Record<string, Rule>): Record<string, unknown> {
  if (!isObject(value)) throw new Error(`${what} is not an object: ${valueText(value)}`);
  for (const [key, rule] of Object.entries(rules)) {
    const field = value[key];
    if (rule.test(field)) continue;
    throw new Error(
      field === undefined
        ? `${what} has no ${key}`
        : `${what} has ${/^[aeiou]/i.test(key) ? "an" : "a"} ${key} that is not ${rule.expected}: ${valueText(field)}`,
    );
  }
  return value;
}

/** An element of a list that was left out, and why. */
export interface Refused {
  element: unknown;
  reason: string;
}

/** A peer's list: the elements that fit, in their order, and those refused. */
export interface Screened<T> {
  items: T[];
  refused: Refused[];
}

/**
 * Each element through `decode` (which throws the reason for one that does not fit); a failure
 * when the answer is no list at all, naming `what` and what came instead.
 */
export function screenList<T>(
  answer: unknown,
  what: string,
  decode: (element: unknown, index: number) => T,
): Screened<T> {
  if (!Array.isArray(answer)) {
    throw new Error(`${what} was not a list (${answer === "" ? "an empty body" : valueText(answer)})`);
  }
  const screened: Screened<T> = { items: [], refused: [] };
  answer.forEach((element: unknown, index) => {
    try {
      screened.items.push(decode(element, index));
    } catch (failure) {
      screened.refused.push({ element, reason: failure instanceof Error ? failure.message : String(failure) });
    }
  });
  return screened;
}
