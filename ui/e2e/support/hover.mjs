// Moves the mouse onto an element through WebDriver's pointer actions, as a user's pointer would, so
// that the page's :hover rules apply to it (a picture tile's action layer, for instance). Actions do
// not scroll, so the element is first brought into the middle of the view.
//
//   await hover(session, '[data-picture="a.jpg"]');

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export async function hover(session, css) {
  const element = await session.findElement(css);
  await session.execute(`arguments[0].scrollIntoView({ block: "center" });`, { [ELEMENT]: element });
  await session.request("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", duration: 0, origin: { [ELEMENT]: element }, x: 0, y: 0 }],
      },
    ],
  });
}
