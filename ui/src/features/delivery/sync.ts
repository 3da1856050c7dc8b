import { deliveryApi, type CloudId, type DeliveryRequest, type PendingListing } from "@/lib/cloud";
import { pathExists } from "@/lib/commands/path-exists";
import { FileTooLargeError, readFile } from "@/lib/commands/read-file";
import { errorText } from "@/lib/error-text";
import { deliveryStore, type FailedDelivery } from "@/stores/delivery-store";
import { settingsStore } from "@/stores/settings-store";
import { syncLogLimit, syncLogStore } from "@/stores/sync-log-store";
import { galleryFolderPath, notPlainName, originalFilePath } from "./delivery-paths";

const log = (...line: Parameters<ReturnType<typeof syncLogStore.getState>["add"]>) =>
  syncLogStore.getState().add(...line);

/** A listed element as far as it can be read; any of its keys may be missing or mistyped. */
function keyOf(item: unknown, key: keyof DeliveryRequest): unknown {
  return typeof item === "object" && item !== null ? (item as Record<string, unknown>)[key] : undefined;
}

/** Why this request cannot be delivered before any file is touched, or null. */
function refusal(request: DeliveryRequest): string | null {
  for (const key of ["galleryId", "pictureFilename"] as const) {
    const problem = notPlainName(request[key]);
    if (problem) return `${key} ${JSON.stringify(request[key])} is not a plain name: ${problem}`;
  }
  return null;
}

/**
 * The largest original delivered, in bytes: it is read whole into the page before it is sent, and
 * a much larger one would take the page's process down with it.
 */
export const originalMaxBytes = 2 * 1024 ** 3;
const originalMaxText = "2 GiB";

/**
 * The most lines one run writes for requests it could not deliver: with the listing's line and the
 * line that counts the rest, a run's story fits the history, however many requests the shop lists.
 */
const failureLinesPerRun = syncLogLimit - 2;

/** A key's value in a history text; "?" for one the shop left out or sent as something else. */
const shown = (value: unknown): string =>
  typeof value === "string" || (typeof value === "number" && Number.isFinite(value)) ? String(value) : "?";

function withoutItem(pending: DeliveryRequest[], orderItemId: CloudId): DeliveryRequest[] {
  return pending.filter((request) => request.orderItemId !== orderItemId);
}

/** One request: checked, then its original read, sent and released. Throws what went wrong. */
async function deliver(root: string, request: DeliveryRequest): Promise<"delivered" | "dropped"> {
  const problem = refusal(request);
  if (problem) throw new Error(problem);
  if (!(await pathExists(galleryFolderPath(root, request)))) {
    // Not a gallery of this computer (or deleted): the shop will have to ask someone else.
    deliveryStore.setState((state) => ({ pending: withoutItem(state.pending, request.orderItemId) }));
    return "dropped";
  }
  // Read only now, so at most one original is held at a time; one over the bound is refused on its
  // size before it is read. No link below the root is followed: a planted one must not send a file
  // from elsewhere.
  const bytes = await readFile(originalFilePath(root, request), { within: root, maxBytes: originalMaxBytes });
  const size = bytes.byteLength;
  // The form's file is a copy the web view hands to its network side; the read buffer is freed at
  // once instead of being held through the whole upload.
  const file = new Blob([bytes as BlobPart]);
  release(bytes);
  await deliveryApi.uploadOriginal(request, file);
  const kilobytes = Math.round(size / 1024);
  log(
    "Info",
    "original",
    `Original ${request.pictureFilename} delivered for order ${request.orderId} (${kilobytes} KB)`,
    request.galleryId,
  );
  deliveryStore.setState((state) => ({ pending: withoutItem(state.pending, request.orderItemId) }));
  return "delivered";
}

/**
 * Frees an original's bytes at once instead of at the next garbage collection, so a run of large
 * originals holds one at a time. The upload has its own copy; nothing reads these afterwards.
 */
function release(bytes: Uint8Array): void {
  const buffer = bytes.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  try {
    buffer.transfer?.(0);
  } catch {
    // Not detachable (a shared or wasm buffer): the collector frees it later.
  }
}

// A listing or upload cut off because the page is going away (a reload, the window closing) met
// no shop: its failure says nothing of the link or the original, and a line written then would
// outlive the page. The web
// view cancels the page's requests when the next page's load begins, which can come before
// `pagehide`; `beforeunload` comes before it (nothing here ever cancels an unload).
let pageLeaving = false;
for (const leaving of ["beforeunload", "pagehide"]) window.addEventListener(leaving, () => (pageLeaving = true));
window.addEventListener("pageshow", () => (pageLeaving = false));

/**
 * The history lines of one run's requests not delivered, each named by what of it can be read.
 * Past what the history holds they are only counted, for one closing line.
 */
function notDeliveredLines() {
  let written = 0;
  let unwritten = 0;
  return {
    add(item: unknown, reason: string, failure: unknown = reason): void {
      if (written === failureLinesPerRun) {
        unwritten += 1;
        return;
      }
      written += 1;
      const name = shown(keyOf(item, "pictureFilename"));
      const order = shown(keyOf(item, "orderId"));
      const galleryId = keyOf(item, "galleryId");
      console.error(`Original ${name} of order ${order} not delivered`, failure);
      log(
        "Error",
        "original",
        failure instanceof FileTooLargeError
          ? `Original ${name} of order ${order} is larger than ${originalMaxText}; not delivered`
          : `Original ${name} of order ${order} not delivered: ${reason}`,
        typeof galleryId === "string" ? galleryId : undefined,
      );
    },
    close(): void {
      if (unwritten === 0) return;
      log(
        "Error",
        "original",
        `${unwritten} more original file(s) of paid orders not delivered; not listed one by one`,
      );
    },
  };
}

/**
 * One delivery run: asks the shop which originals of paid orders it waits for and sends each
 * one from its gallery's originals folder. Does nothing without an access key or a root folder,
 * or while another run is under way. Never fails toward its caller.
 */
export async function sync(): Promise<void> {
  const { apiKey, localRootFolder: root } = settingsStore.getState().settings;
  if (deliveryStore.getState().running || !apiKey || !root) return;
  await syncLogStore.getState().batch(() => run(root));
}

async function run(root: string): Promise<void> {
  const listingHadFailed = deliveryStore.getState().error !== null;
  deliveryStore.setState({ running: true, error: null });
  try {
    let listing: PendingListing;
    try {
      listing = await deliveryApi.getPending();
    } catch (failure) {
      if (pageLeaving) return;
      const message = errorText(failure);
      // One line when the link goes down, not one a minute while it stays down.
      if (!listingHadFailed) log("Warning", "connection", `Quorvane is not reachable: ${message}`);
      deliveryStore.setState({ error: message });
      return;
    }
    if (listingHadFailed) log("Info", "connection", "Quorvane is reachable again");

    const { items: listed, refused } = listing;
    deliveryStore.setState({ pending: listed });
    const asked = listed.length + refused.length;
    if (asked > 0) log("Info", "original", `Quorvane asks for ${asked} original file(s) of paid orders`);
    const notDelivered = notDeliveredLines();
    // A request that cannot be read is never held: its history line says what it lacked.
    for (const { element, reason } of refused) notDelivered.add(element, reason);

    const failed: FailedDelivery[] = [];
    for (const request of listed) {
      try {
        await deliver(root, request);
      } catch (failure) {
        // Cut off by the page going away, like a listing: no line, and the rest waits for the next page.
        if (pageLeaving) return;
        const tooLarge = failure instanceof FileTooLargeError;
        const reason = tooLarge ? `larger than ${originalMaxText}` : errorText(failure);
        failed.push({ request, reason });
        notDelivered.add(request, reason, failure);
      }
    }
    notDelivered.close();
    deliveryStore.setState({ failed });
  } catch (failure) {
    // Nothing above should throw; a run that does must still end and free the next one.
    console.error("Delivery run failed:", failure);
  } finally {
    deliveryStore.setState({ running: false, lastRun: Date.now() });
  }
}
