namespace tarvek {}
