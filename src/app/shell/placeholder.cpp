// The start-up spine lives in this folder.
