// Which chosen file stopped an import. The import's own error text does not always say (a decoder
// that refuses a file describes its bytes, not its name), and among hundreds of chosen files the
// user needs to know which one to look at.
import { pathExists } from "@/lib/commands/path-exists";

export function fileNameOf(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

async function exists(path: string): Promise<boolean> {
  try {
    return await pathExists(path);
  } catch {
    return false;
  }
}

/**
 * The file name to report with a failed import, or null when it cannot be told for sure. One chosen
 * file is the one. Of several, the import copies each file and makes its thumbnail in order and
 * stops at the first failure, so in a local gallery the first file copied without a thumbnail is
 * the one its decoder refused. A name the gallery already had proves nothing (its older files are
 * there), and neither do the other failures (a copy or a save that failed), so those name nobody.
 *
 * `galleryFile` gives the path of a gallery-relative file, or is null for a Kestrune gallery.
 */
export async function failedImportFile(
  paths: string[],
  galleryFile: ((relative: string) => string) | null,
  namesBefore: ReadonlySet<string>,
): Promise<string | null> {
  if (paths.length === 1) return fileNameOf(paths[0]!);
  if (!galleryFile) return null;
  for (const path of paths) {
    const name = fileNameOf(path);
    if (namesBefore.has(name)) return null;
    if (await exists(galleryFile(`thumbnails/${name}`))) continue;
    return (await exists(galleryFile(`originals/${name}`))) ? name : null;
  }
  return null;
}
