/** The way back from a record screen to its list, and a read of its record that failed. */

/** The list a record screen leads back to, and the back button's words. */
export interface ListPlace {
  listPath: string
  backTitle: string
}

/** The list of one kind of record, named by its plural ("Customers"). */
export function listPlace(listPath: string, plural: string): ListPlace {
  return { listPath, backTitle: `Back to ${plural}` }
}

/** What a record screen shows in place of a record it could not read (a missing one among them). */
export interface LoadFailure extends ListPlace {
  heading: string
  message: string
  /** The test id of the message. */
  testid: string
}

/**
 * A failed read as its screen shows it, or null while there is nothing to show: the message is
 * the condition, so a screen cannot show the failure screen with no reason on it.
 */
export function loadFailure(message: string | null | undefined, place: ListPlace, heading: string, testid: string): LoadFailure | null {
  return message ? { listPath: place.listPath, backTitle: place.backTitle, heading, message, testid } : null
}
