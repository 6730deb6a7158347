// replaced by the channel component
