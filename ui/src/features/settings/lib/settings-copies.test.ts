import { describe, expect, it } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import type { AppSettings, OwnerConfig } from "@/types/settings";
import { copiesFrom, emptyOwner, normaliseEndpoint } from "./settings-copies";
import { storedOwner } from "@/features/settings/components/test-support";

const pageOwner: OwnerConfig = { ...emptyOwner(), watermarkPath: "/chosen/wm.png" };
describe("copiesFrom", () => {
  it.each<[string, AppSettings, ReturnType<typeof copiesFrom>]>([
    [
      "the store's initial settings",
      { serverEndpoint: "" },
      { apiKey: "", endpoint: defaultEndpoint, rootFolder: "", owner: pageOwner },
    ],
    [
      "settings whose keys are all null",
      { apiKey: null, owner: null, dataFolder: null, localRootFolder: null, serverEndpoint: null },
      { apiKey: "", endpoint: defaultEndpoint, rootFolder: "", owner: pageOwner },
    ],
    [
      "settings with every value",
      { apiKey: " k ", owner: storedOwner, localRootFolder: "/photos", serverEndpoint: "https://shop.test/" },
      { apiKey: " k ", endpoint: "https://shop.test/", rootFolder: "/photos", owner: storedOwner },
    ],
  ])("%s", (_what, settings, copies) => {
    expect(copiesFrom(settings, pageOwner)).toEqual(copies);
  });

  it("starts the owner with six empty texts", () => {
    expect(emptyOwner()).toEqual({
      name: "",
      companyName: "",
      address: "",
      email: "",
      logoPath: "",
      watermarkPath: "",
    });
  });
});

describe("normaliseEndpoint", () => {
  it.each([
    ["  https://shop.test  ", "https://shop.test"],
    ["https://shop.test///", "https://shop.test"],
    ["\thttps://shop.test/api/ \n", "https://shop.test/api"],
    ["https://shop.test/a//b", "https://shop.test/a//b"],
    ["", defaultEndpoint],
    ["   ", defaultEndpoint],
    [" // ", defaultEndpoint],
  ])("%j is saved as %j", (typed, saved) => {
    expect(normaliseEndpoint(typed)).toBe(saved);
  });
});
