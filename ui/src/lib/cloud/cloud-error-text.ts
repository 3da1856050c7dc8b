/**
 * The history text of a failed cloud exchange: the status, then the body when the shop answered
 * with plain text; a failure without an answer gives its own message.
 */
export function cloudErrorText(failure: unknown): string {
  if (typeof failure === "object" && failure !== null) {
    const { status, body } = failure as { status?: unknown; body?: unknown };
    if (typeof status === "number" && status !== 0) {
      return typeof body === "string" && body !== "" ? `${status} ${body}` : String(status);
    }
  }
  return failure instanceof Error ? failure.message : String(failure);
}
