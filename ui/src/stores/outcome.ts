/** What a store action answers its caller: done, or the text of its failure. */
export type Outcome = { ok: true } | { ok: false; error: string };
