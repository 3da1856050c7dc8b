/**
 * One delivery run of ordered originals. The run itself arrives with the
 * cloud-shop client; until then a tick has nothing to send.
 */
export async function sync(): Promise<void> {}
