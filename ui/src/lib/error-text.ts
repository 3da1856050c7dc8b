/** The text shown or kept for a failure: an error's message, else the value as text. */
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
