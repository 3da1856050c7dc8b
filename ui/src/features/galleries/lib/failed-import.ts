// What a failed import left out. Among hundreds of chosen files the user needs to know which one
// stopped it and which were not imported, and a decoder that refuses a file describes its bytes,
// not its name.

export function fileNameOf(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

export interface FailedImport {
  /** The file name of the chosen file that stopped the import. */
  file: string;
  /** How many chosen files, those before it, were imported. */
  imported: number;
  /** The file names of that file and of those after it, in the order chosen. */
  notImported: string[];
  /** The failure's own text, without the note that names the file. */
  reason: string;
}

function stoppedAt(paths: string[], index: number, reason: string): FailedImport {
  return {
    file: fileNameOf(paths[index]!),
    imported: index,
    notImported: paths.slice(index).map(fileNameOf),
    reason,
  };
}

/**
 * The chosen file that stopped an import, or null when that cannot be told for sure. A local
 * import stops at the first file that fails, keeps the files before it, and ends its error text
 * with " (file <k> of <n>: <path as sent>)"; the note counts only when it names the very path sent
 * at that place. A Kestrune gallery's import says nothing of the kind: only a lone file is known.
 */
export function failedImport(paths: string[], error: string, local: boolean): FailedImport | null {
  if (!local) return paths.length === 1 ? stoppedAt(paths, 0, error) : null;
  for (let index = 0; index < paths.length; index++) {
    const note = ` (file ${index + 1} of ${paths.length}: ${paths[index]})`;
    if (error.endsWith(note)) return stoppedAt(paths, index, error.slice(0, -note.length));
  }
  return null;
}
