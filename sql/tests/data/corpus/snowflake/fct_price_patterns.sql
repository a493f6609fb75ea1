-- V-shaped recoveries in daily closing prices.
with prices as (
    select * from __ref('stg_market__daily_prices')
)

select *
from prices
    match_recognize (
        partition by ticker
        order by trade_date
        measures
            match_number() as match_id,
            first(trade_date) as decline_start,
            last(down.trade_date) as bottom_date,
            last(trade_date) as recovery_end,
            count(down.*) as down_days,
            count(up.*) as up_days,
            final max(close_price) - min(close_price) as swing
        one row per match
        after match skip to last up
        pattern (start_row down+ up+)
        define
            down as close_price < lag(close_price),
            up as close_price > lag(close_price)
    ) as recoveries
where down_days >= 3
order by ticker, decline_start
