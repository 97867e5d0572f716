/** A column of a RecordTable: its key, heading and how the heading is drawn. */
export interface RecordColumn {
  key: string
  label: string
  /** The heading names the column to screen readers only, where its cells explain themselves on sight (a row's buttons). */
  hideLabel?: boolean
  align?: 'left' | 'right' | 'center'
  /** Classes of the heading cell. */
  class?: string
  /** Offered for sorting when the table is given a sort. */
  sortable?: boolean
  /** What the heading says of its column on hover. */
  title?: string
}
