import type { Mock } from "vitest";
import type { invoke } from "@/lib/invoke";

/**
 * Makes a mocked invoke answer each command from the table (a function answer is called with the
 * command's arguments); any other command fails with the native side's own text.
 */
export function answerCommands(fake: Mock<typeof invoke>, table: Record<string, unknown>) {
  fake.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    if (!(cmd in table)) throw `Command ${cmd} not found`;
    const answer = table[cmd];
    return typeof answer === "function" ? answer(args) : answer;
  });
}
