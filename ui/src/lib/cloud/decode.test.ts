import { describe, expect, it } from "vitest";
import { decodeFormatList, decodeIngestAnswer, decodePendingListing } from "./decode";

const good = { orderId: 7, orderItemId: "7-1", galleryId: "g1", pictureFilename: "a.jpg" };

describe("decodePendingListing", () => {
  it.each<[string, unknown, string]>([
    ["null", null, "the request is not an object: null"],
    ["a text", "a.jpg", 'the request is not an object: "a.jpg"'],
    [
      "an object orderId",
      { ...good, orderId: { n: 7 } },
      'the request has an orderId that is not a text or a number: {"n":7}',
    ],
    [
      "an infinite orderItemId",
      { ...good, orderItemId: Number.POSITIVE_INFINITY },
      "the request has an orderItemId that is not a text or a number: null",
    ],
    ["a null galleryId", { ...good, galleryId: null }, "the request has a galleryId that is not a text: null"],
    [
      "a list pictureFilename",
      { ...good, pictureFilename: ["a.jpg"] },
      'the request has a pictureFilename that is not a text: ["a.jpg"]',
    ],
    ["no pictureFilename", { orderId: 7, orderItemId: 1, galleryId: "g1" }, "the request has no pictureFilename"],
  ])("refuses %s and keeps the good requests around it", (_, element, reason) => {
    const listing = decodePendingListing([good, element, { ...good, orderItemId: 2 }]);
    expect(listing.items).toEqual([good, { ...good, orderItemId: 2 }]);
    expect(listing.refused).toEqual([{ element, reason }]);
  });

  it("keeps only the four keys it reads", () => {
    expect(decodePendingListing([{ ...good, price: 12, note: { x: 1 } }]).items).toEqual([good]);
  });

  it.each<[unknown, string]>([
    [{ items: [] }, '{"items":[]}'],
    ["", "an empty body"],
    ["<html>maintenance</html>", '"<html>maintenance</html>"'],
  ])("fails for an answer that is no list: %j", (answer, shown) => {
    expect(() => decodePendingListing(answer)).toThrow(`the list of pending deliveries was not a list (${shown})`);
  });
});

describe("decodeFormatList", () => {
  const format = { id: 1, name: "Print 10x15", price: 4.5, isDigital: false, sortOrder: 0, frame: "oak" };

  it("keeps every key of the formats, a new format's null id and a format without the optional keys", () => {
    const list = [
      format,
      { id: null, name: "Digital", price: 0, isDigital: true, sortOrder: 1 },
      { name: "A4", price: 9 },
    ];
    expect(decodeFormatList(list)).toEqual(list);
  });

  it.each<[string, unknown, string]>([
    ["null", null, "format 2 is not an object: null"],
    [
      "an object name",
      { ...format, name: { fr: "Tirage" } },
      'format 2 has a name that is not a text: {"fr":"Tirage"}',
    ],
    ["a text price", { ...format, price: "4.50" }, 'format 2 has a price that is not a number: "4.50"'],
    ["a text isDigital", { ...format, isDigital: "no" }, 'format 2 has an isDigital that is not true or false: "no"'],
    ["an object id", { ...format, id: {} }, "format 2 has an id that is not a text or a number: {}"],
  ])("refuses the whole list for %s, naming the format and its field", (_, element, reason) => {
    expect(() => decodeFormatList([format, element])).toThrow(new Error(reason));
  });
});

describe("decodeIngestAnswer", () => {
  it.each<[unknown, string | number]>([
    [{ id: 42, name: "kept by the shop" }, 42],
    [{ id: "cloud-7" }, "cloud-7"],
  ])("gives the cloud gallery id of %j", (answer, id) => {
    expect(decodeIngestAnswer(answer)).toBe(id);
  });

  it.each<[unknown, string]>([
    [null, "null"],
    ["", "an empty body"],
    ["<html>OK</html>", '"<html>OK</html>"'],
    [[{ id: 7 }], '[{"id":7}]'],
    [{ id: 0 }, '{"id":0}'],
    [{ id: "" }, '{"id":""}'],
    [{ id: true }, '{"id":true}'],
  ])("fails for %j", (answer, shown) => {
    expect(() => decodeIngestAnswer(answer)).toThrow(
      new Error(`Quorvane's answer to the gallery holds no gallery id (${shown})`),
    );
  });
});
