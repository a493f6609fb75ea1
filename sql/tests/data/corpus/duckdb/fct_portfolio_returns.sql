with prices as (
    from read_parquet('data/prices/*.parquet')
    select ticker, trade_date::date as trade_date, close::double as close
),
holdings as (
    select * from __ref('stg_portfolio__holdings')
),
benchmarks as (
    select * from __ref('stg_market__benchmark_levels')
),

daily_returns as (
    select
        ticker,
        trade_date,
        close,
        close / lag(close) over (partition by ticker order by trade_date) - 1 as daily_return
    from prices
),

weighted as (
    select
        r.trade_date,
        h.portfolio_id,
        sum(h.weight * r.daily_return) as portfolio_return,
        count(*) as positions
    from daily_returns r
    asof join holdings h
        on h.ticker = r.ticker
        and r.trade_date >= h.effective_date
    where r.daily_return is not null
    group by all
),

with_benchmark as (
    select
        w.*,
        b.level / lag(b.level) over (order by b.level_date) - 1 as benchmark_return
    from weighted w
    left join benchmarks b on b.level_date = w.trade_date
)

select
    portfolio_id,
    trade_date,
    portfolio_return,
    benchmark_return,
    portfolio_return - benchmark_return as active_return,
    exp(sum(ln(1 + portfolio_return)) over (partition by portfolio_id order by trade_date)) - 1 as cumulative_return,
    stddev_samp(portfolio_return) over (partition by portfolio_id order by trade_date rows between 62 preceding and current row) * sqrt(252) as volatility_3m,
    avg(portfolio_return - benchmark_return) over (partition by portfolio_id order by trade_date rows between 62 preceding and current row)
        / nullif(stddev_samp(portfolio_return - benchmark_return) over (partition by portfolio_id order by trade_date rows between 62 preceding and current row), 0)
        * sqrt(252) as information_ratio_3m,
    min(portfolio_return) over (partition by portfolio_id order by trade_date rows between unbounded preceding and current row) as worst_day_to_date,
    positions
from with_benchmark
order by portfolio_id, trade_date
